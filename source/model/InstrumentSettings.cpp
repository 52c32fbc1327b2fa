/*
 * Binds the preset node's two texts, restores the settings node, and derives the envelope, gain
 * and search mode from stored values.
 */
#include "InstrumentSettings.h"

InstrumentSettings::InstrumentSettings()
{
    name.referTo (preset, Ids::name, nullptr, "init");
    monolithPath.referTo (preset, Ids::monolithpath, nullptr, {});
}

InstrumentSettings::~InstrumentSettings() = default;

NoteSearchMode InstrumentSettings::knownSearchMode (NoteSearchMode mode) noexcept
{
    return mode == NoteSearchMode::preferAbove || mode == NoteSearchMode::preferBelow ? mode : NoteSearchMode::nearest;
}

void InstrumentSettings::loadFrom (const juce::ValueTree& source)
{
    if (source.isValid())
        settings.copyPropertiesFrom (source, nullptr);
    else
        settings.removeAllProperties (nullptr);

    // Copying removes properties the source lacks, so this puts globalADSR back, void if need be.
    settings.setProperty (Ids::globalADSR, source[Ids::globalADSR], nullptr);
}

float InstrumentSettings::decibelsToGain (float dB) noexcept
{
    // 20 dB is a factor of ten: -20 dB gives 10^-1 = 0.1. NaN fails the comparison and gives 0.
    return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
}

juce::ADSR::Parameters InstrumentSettings::getGlobalADSR() const noexcept
{
    return { attack.get(), decay.get(), decibelsToGain (sustain.get()), release.get() };
}
