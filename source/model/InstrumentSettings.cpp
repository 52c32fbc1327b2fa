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

    refreshEnvelopeSnapshot();
    settings.addListener (this);
}

InstrumentSettings::~InstrumentSettings()
{
    settings.removeListener (this);
}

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
    return { envelopeAttack.load (std::memory_order_relaxed), envelopeDecay.load (std::memory_order_relaxed),
             envelopeSustain.load (std::memory_order_relaxed), envelopeRelease.load (std::memory_order_relaxed) };
}

void InstrumentSettings::refreshEnvelopeSnapshot()
{
    // Absurd values from restored state must not reach the envelopes as NaN or infinity.
    const auto number = [this] (const juce::Identifier& id)
    {
        const auto v = (float) (double) settings[id];
        return std::isfinite (v) ? v : 0.0f;
    };

    envelopeAttack.store (number (Ids::attack), std::memory_order_relaxed);
    envelopeDecay.store (number (Ids::decay), std::memory_order_relaxed);
    envelopeSustain.store (decibelsToGain (number (Ids::sustain)), std::memory_order_relaxed);
    envelopeRelease.store (number (Ids::release), std::memory_order_relaxed);
}

void InstrumentSettings::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == settings
        && (property == Ids::attack || property == Ids::decay || property == Ids::sustain || property == Ids::release))
        refreshEnvelopeSnapshot();
}
