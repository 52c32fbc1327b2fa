#include "InstrumentSettings.h"

InstrumentSettings::InstrumentSettings()
{
    name.referTo (preset, Ids::name, nullptr, "init");
    monolithPath.referTo (preset, Ids::monolithpath, nullptr, {});

    noteSearchMode.referTo (settings, Ids::notesearchmode, nullptr, NoteSearchMode::preferAbove);
    toneShift.referTo (settings, Ids::toneshift, nullptr, 0);
    useGlobalADSR.referTo (settings, Ids::useGlobalADSR, nullptr, false);
    forwardCompressVoices.referTo (settings, Ids::forwardcompressvoices, nullptr, 0.0f);
    reverseCompressVoices.referTo (settings, Ids::reversecompressvoices, nullptr, 0.0f);
    velocitySensitivity.referTo (settings, Ids::velsens, nullptr, 1.0f);
    outputVolume.referTo (settings, Ids::outputvol, nullptr, 0.0f);
    detuneCents.referTo (settings, Ids::detunecents, nullptr, 0);
    midiChannel.referTo (settings, Ids::midichannel, nullptr, 0);
    pitchBendRange.referTo (settings, Ids::pitchbendrange, nullptr, 2);
    sampleOffset.referTo (settings, Ids::sampleoffset, nullptr, 0.0f);
    reverseSamplers.referTo (settings, Ids::reversesamplers, nullptr, ReverseType::off);
    reverseSampleLength.referTo (settings, Ids::reversesamplelength, nullptr, 1.5f);
    reverseSampleLengthBpm.referTo (settings, Ids::reversesamplelengthbpm, nullptr, 1.0f);
    attack.referTo (settings, Ids::attack, nullptr, 0.0f);
    decay.referTo (settings, Ids::decay, nullptr, 0.0f);
    sustain.referTo (settings, Ids::sustain, nullptr, 0.0f);
    release.referTo (settings, Ids::release, nullptr, 0.0f);
    pedalMode.referTo (settings, Ids::pedalmode, nullptr, 0);
    softPedalDepth.referTo (settings, Ids::softpedal, nullptr, defaultSoftPedalDepth);
    resonanceLevel.referTo (settings, Ids::resonance, nullptr, 0.0f);
    velocityCurve.referTo (settings, Ids::velocitycurve, nullptr, 1.0f);
    polyphony.referTo (settings, Ids::polyphony, nullptr, defaultPolyphony);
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
