/*
 * Writes a one-recording set into the rig's temporary folder, loads it into the synthesizer and
 * then lets tests start notes, render timed events and change settings on that one synthesizer.
 */
#include "SamplerRig.h"

#include "support/SynthInspection.h"

juce::Optional<juce::AudioPlayHead::PositionInfo> FixedTempo::getPosition() const
{
    PositionInfo info;
    info.setBpm (bpm);
    return info;
}

SamplerRig::SamplerRig (const juce::AudioBuffer<float>& recording, double sourceRate, double outputRate, int root,
                        const kit::Properties& props, juce::AudioPlayHead* playHead, int bitsPerSample)
    : synth ([playHead] { return playHead; })
{
    synth.setCurrentPlaybackSampleRate (outputRate);
    fixtures::loadAndWait (synth, fixtures::writeSingleLayerSet (dir.get(), "set", { recording }, { root }, sourceRate,
                                                                 props, recording.getNumChannels(), bitsPerSample));
}

SamplerSoundPlayer* SamplerRig::start (int note, float velocity)
{
    synth.noteOn (1, note, velocity);
    // The lookup passes over the pedal voices and gives -1 when no active voice plays the note.
    const int v = inspect::voicePlayingNote (synth, note);
    // Takes the last player in the voice's list; the cast turns a player of another type into
    // null.
    return v < 0 ? nullptr : dynamic_cast<SamplerSoundPlayer*> (synth.getPointVoice (v)->getPlayers().back().get());
}

juce::AudioBuffer<float> SamplerRig::play (const std::vector<TimedEvent>& events, int numSamples, int channels)
{
    return render (synth, events, numSamples, 512, channels);
}

void SamplerRig::setting (const juce::Identifier& id, const juce::var& value)
{
    synth.settings.settings.setProperty (id, value, nullptr);
}

float largestStep (const juce::AudioBuffer<float>& b, int channel, int start, int end)
{
    // Comparing from start + 1 keeps the sample before the range out of it; fewer than two samples
    // give 0.
    float m = 0.0f;
    for (int i = start + 1; i < end; ++i)
        m = juce::jmax (m, std::abs (b.getSample (channel, i) - b.getSample (channel, i - 1)));
    return m;
}
