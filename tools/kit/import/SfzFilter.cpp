/*
 * Turns one region's opcode map into a low-pass filter shape. sfzFilter looks for a cutoff, then
 * at the filter type, then for a cutoff above zero, and each early return hands back a
 * default-built shape. Past those checks it clamps the numbers into fixed ranges.
 * isSfzFilterOpcode matches names against a table holding the opcodes sfzFilter reads, so a new
 * opcode must be added in both places.
 */
#include "SfzFilter.h"

#include <cmath>

namespace kit::import
{
namespace
{
const char* const filterOpcodes[] = { "cutoff",       "resonance",     "fil_type",     "fil_keytrack", "fil_keycenter",
                                      "fil_veltrack", "fileg_depth",   "fileg_delay",  "fileg_attack", "fileg_hold",
                                      "fileg_decay",  "fileg_sustain", "fileg_release" };

// The fallback stands in for a missing opcode and for a value that is not finite: a NaN compares
// false with both bounds and would pass through jlimit. Text without a number reads as 0, not as
// the fallback.
double number (const sfz::Opcodes& o, const char* name, double fallback)
{
    const auto it = o.find (name);
    const double value = it != o.end() ? it->second.getDoubleValue() : fallback;
    return std::isfinite (value) ? value : fallback;
}

} // namespace

bool isSfzFilterOpcode (const juce::String& name)
{
    for (const auto* known : filterOpcodes)
        if (name == known)
            return true;
    return false;
}

FilterShape sfzFilter (const sfz::Opcodes& o, juce::String& unsupported)
{
    FilterShape shape;
    if (o.count ("cutoff") == 0)
        return shape;
    const auto type = o.count ("fil_type") != 0 ? o.at ("fil_type").trim() : juce::String ("lpf_2p");
    if (type != "lpf_2p" && type != "lpf_1p")
    {
        unsupported = "fil_type=" + type;
        return shape;
    }

    const double cutoff = number (o, "cutoff", 0.0);
    if (cutoff <= 0.0)
        return shape;
    // Each number within what the mapping holds (MappingNumbers), so the set reads as written.
    const auto seconds = [&] (const char* name) { return (float) juce::jlimit (0.0, 3600.0, number (o, name, 0.0)); };
    const auto cents = [&] (const char* name, double most)
    { return (float) juce::jlimit (-most, most, number (o, name, 0.0)); };
    shape.type = type == "lpf_1p" ? FilterShape::Type::onePole : FilterShape::Type::twoPole;
    shape.cutoffHz = (float) juce::jmin (cutoff, 100000.0);
    shape.resonanceDb = (float) juce::jlimit (0.0, 40.0, number (o, "resonance", 0.0));
    shape.keyTrackCents = cents ("fil_keytrack", 1200.0);
    shape.keyCenter = juce::jlimit (0, 127, (int) number (o, "fil_keycenter", 60.0));
    shape.velocityTrackCents = cents ("fil_veltrack", 12000.0);
    shape.depthCents = cents ("fileg_depth", 12000.0);
    shape.delay = seconds ("fileg_delay");
    shape.attack = seconds ("fileg_attack");
    shape.hold = seconds ("fileg_hold");
    shape.decay = seconds ("fileg_decay");
    // Written as a percentage and kept as a fraction: 25 gives 0.25, 150 is held at 1, and a
    // missing opcode gives 1.
    shape.sustain = (float) juce::jlimit (0.0, 1.0, number (o, "fileg_sustain", 100.0) / 100.0);
    shape.release = seconds ("fileg_release");
    return shape;
}
} // namespace kit::import
