/*
 * Supplies the sympathetic strings with damper lifts, tuning and stereo places, refreshed once per
 * render call before its first chunk.
 */
#include "StringFeed.h"

#include "PedalModel.h"
#include "StringPlacement.h"
#include "TuningExchange.h"
#include "model/InstrumentSettings.h"

StringFeed::StringFeed (const InstrumentSettings& instrumentSettings, const TuningExchange& tunings,
                        const PedalModel& pedalModel)
    : settings (instrumentSettings),
      tuning (tunings),
      pedals (pedalModel)
{
    // Gives every place a defined value before the audio thread can read one.
    centre();
}

float StringFeed::resonanceLevel() const noexcept
{
    return settings.resonanceLevel.get();
}

double StringFeed::stringFrequency (int key) const noexcept
{
    // 1200 cents make an octave, so a detune of 100 turns 440 Hz into about 466.2 Hz.
    return tuning.current().frequency (key) * std::pow (2.0, settings.detuneCents.get() / 1200.0);
}

void StringFeed::prepareBlock() noexcept
{
    pedals.liftDampers (damperLifts);

    for (int note = SympatheticStrings::lowestNote; note <= SympatheticStrings::highestNote; ++note)
    {
        strings.tune (note, stringFrequency (note));
        strings.place (note, stringPlaces[(size_t) note].load (std::memory_order_relaxed));
    }
}

void StringFeed::place (const std::vector<SamplerSoundPoint::Ptr>& points)
{
    const auto shares = StringPlacement::measure (points);
    // Each place is stored on its own, so a block rendered meanwhile may mix old and new ones. The
    // measured array must not exceed the 128 places.
    for (size_t note = 0; note < shares.size(); ++note)
        stringPlaces[note].store (shares[note], std::memory_order_relaxed);
}

void StringFeed::centre()
{
    for (auto& place : stringPlaces)
        place.store (0.5f, std::memory_order_relaxed);
}
