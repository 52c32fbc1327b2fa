/*
 * Computes how far each of the 128 keys sounds from equal temperament at 440 Hz, as an offset in
 * semitones. compute() works in cents: it adds up the scale or temperament, the stretch and the
 * shift of the reference pitch, then divides by 100 and limits the result. A scale that has notes
 * takes the place of the temperament. frequency() turns a key and its offset into Hz.
 */
#include "TuningTable.h"

#include "Temperaments.h"

#include <algorithm>
#include <cmath>

// x counts octaves from key 69, where the stretch is 0. With an amount of 1, one octave up gives
// 2.05 cents and one octave down gives -0.8.
double stretchCents (int midiNote, double amount) noexcept
{
    const double x = (midiNote - 69) / 12.0;
    const double curve = x >= 0.0 ? 1.5 * x + 0.55 * x * x * x : 0.5 * x + 0.3 * x * x * x;
    return amount * curve;
}

double TuningTable::frequency (int key) const noexcept
{
    return 440.0 * std::pow (2.0, (key - 69 + offset (key)) / 12.0);
}

namespace
{
// A value that is not finite becomes 0, since clamp would let a NaN through.
double clampedOffset (double semitones) noexcept
{
    return std::isfinite (semitones) ? std::clamp (semitones, -TuningTable::maxOffset, TuningTable::maxOffset) : 0.0;
}

long floorDiv (long a, long b) noexcept
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

/** Cents of a key above the mapping's middle key, or nothing for a key it leaves out. */
std::optional<double> scaleCents (const Scala::Scale& scale, const Scala::Mapping& m, int key, bool ignoreRange)
{
    if (! ignoreRange && (key < m.firstKey || key > m.lastKey))
        return std::nullopt;

    const long i = key - m.middleKey;
    if (m.mapSize <= 0)
        return scale.centsOf (i);

    // With key 47, middle key 60 and a map of 12, i is -13, repeats is -2 and entry 11 is read.
    const long repeats = floorDiv (i, m.mapSize);
    const int degree = m.degrees[(size_t) (i - repeats * m.mapSize)];
    if (degree < 0)
        return std::nullopt;

    const long octave = m.octaveDegree > 0 ? m.octaveDegree : (long) scale.cents.size();
    return scale.centsOf (degree) + (double) repeats * scale.centsOf (octave);
}
} // namespace

TuningTable TuningTable::compute (const TuningSettings& s)
{
    TuningTable t;
    const double reference = std::isfinite (s.referenceHz) && s.referenceHz > 0.0 ? s.referenceHz : 440.0;
    const double shift = 1200.0 * std::log2 (reference / 440.0);
    const double stretch = std::isfinite (s.stretch) ? s.stretch : 0.0;

    if (s.scale.has_value() && ! s.scale->cents.empty())
    {
        const auto m = s.mapping.value_or (Scala::Mapping::standard());
        // The reference key sounds at the mapping's frequency, moved as the reference A moves.
        const double base = 1200.0 * std::log2 (m.frequency / 440.0) - 100.0 * (m.referenceKey - 69)
                            - scaleCents (*s.scale, m, m.referenceKey, true).value_or (0.0);

        for (int key = 0; key < 128; ++key)
        {
            const auto cents = scaleCents (*s.scale, m, key, false);
            t.mapped[(size_t) key] = cents.has_value();
            if (! cents.has_value())
                continue; // silent: its offset stays 0
            // base puts the reference key on its frequency. With the standard mapping it is 0, so
            // a pure fifth on key 67 gives 701.955 - 700 = 1.955 cents.
            const double offEqual = base + *cents - 100.0 * (key - m.referenceKey);
            t.offsets[(size_t) key] = clampedOffset ((offEqual + shift + stretchCents (key, stretch)) / 100.0);
        }
        return t;
    }

    for (int key = 0; key < 128; ++key)
    {
        const double cents = Temperaments::deviation (s.temperament, s.key, key) + stretchCents (key, stretch) + shift;
        t.offsets[(size_t) key] = clampedOffset (cents / 100.0);
    }
    return t;
}
