#include "InstrumentSettings.h"

InstrumentSettings::InstrumentSettings()
{
    name.referTo (preset, Ids::name, nullptr, "init");
    monolithPath.referTo (preset, Ids::monolithpath, nullptr, {});

    noteSearchMode.referTo (settings, Ids::notesearchmode, nullptr, NoteSearchMode::preferAbove);
    useGlobalADSR.referTo (settings, Ids::useGlobalADSR, nullptr, false);
    forwardCompressVoices.referTo (settings, Ids::forwardcompressvoices, nullptr, 0.0f);
    reverseCompressVoices.referTo (settings, Ids::reversecompressvoices, nullptr, 0.0f);
}

InstrumentSettings::~InstrumentSettings() = default;

void InstrumentSettings::loadFrom (const juce::ValueTree& source)
{
    if (source.isValid())
        settings.copyPropertiesFrom (source, nullptr);
    else
        settings.removeAllProperties (nullptr);

    settings.setProperty (Ids::globalADSR, source[Ids::globalADSR], nullptr);
}

float InstrumentSettings::decibelsToGain (float dB) noexcept
{
    return dB > -100.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f;
}

juce::ADSR::Parameters InstrumentSettings::getGlobalADSR() const noexcept
{
    return { attack.get(), decay.get(), decibelsToGain (sustain.get()), release.get() };
}
