/*
 * Plays a synthetic sound point: a sine or noise, computed sample by sample and added to the
 * voice's buffer. start works out level and pitch once, so a later change of gain, detune or
 * tuning doesn't reach a note already sounding, while the waveform is read anew for each block.
 * startNote also sets up and opens the envelope; startDeferred doesn't touch it and leaves out the
 * point's transposition.
 */
#include "BasicSynthSoundPlayer.h"

#include "VoicePoint.h"
#include "model/InstrumentSettings.h"
#include "model/TuningTable.h"

BasicSynthSoundPlayer::BasicSynthSoundPlayer (BasicSynthSoundPoint& p, VoicePoint& v)
    : SoundPlayer (&p, v),
      noiseSource (juce::Random::getSystemRandom().nextInt64()),
      synthPoint (p)
{
}

void BasicSynthSoundPlayer::start (int note, float velocity, bool withTranspose)
{
    isStarted = true;
    currentAngle = 0.0;

    const auto& settings = voice->context.getSettings();
    const auto* layer = synthPoint.layer;
    // A point without a layer plays at a neutral factor of 1.
    const float layerLevel = layer != nullptr ? layer->levelFactor.load (std::memory_order_relaxed) * layer->gain.get()
                                              : 1.0f;

    // Sensitivity sets how far velocity can pull the level down: velocity 0.5 gives a factor of
    // 0.5 at sensitivity 1, 0.75 at 0.5, and 1 at 0.
    level = (1.0 - (1.0 - velocity) * settings.velocitySensitivity.get()) * 0.15 * layerLevel * synthPoint.gain.get();

    // Truncated toward zero: the oscillator plays whole semitones only.
    const int n = followsPlayedNote() ? (int) ((float) synthPoint.detuneCents.get() * 0.01f + (float) note
                                               + (float) settings.detuneCents.get() * 0.01f)
                                      : synthPoint.noteVel.get().note;

    // A point may sit on any note an int holds: its pitch stays where the oscillator stays finite.
    const auto semitones = juce::jlimit (-1024.0, 1024.0,
                                         (double) (withTranspose ? synthPoint.transpose.get() : 0) + (double) n - 69.0);
    // The tuning's offset is looked up by the played key, so a point that keeps its own note stays
    // in equal temperament.
    const auto tuned = followsPlayedNote() ? semitones + voice->context.getTuning().offset (note) : semitones;
    // Note 69 gives 0 semitones and 440 Hz, note 81 gives 12 and 880 Hz.
    const auto frequency = 440.0 * std::pow (2.0, tuned / 12.0);
    // Stands in for a voice that has no sample rate yet, which would otherwise mean a division by
    // zero.
    const auto rate = voice->getSampleRate() > 0.0 ? voice->getSampleRate() : 44100.0;
    angleDelta = frequency / rate * juce::MathConstants<double>::twoPi;
}

void BasicSynthSoundPlayer::startNote (int note, float velocity, int)
{
    start (note, velocity, true);

    envelope.setSampleRate (envelopeSampleRate());
    envelope.setParameters (
        { synthPoint.attack.get(), synthPoint.decay.get(), synthPoint.sustain.get(), synthPoint.release.get() });
    envelope.noteOn();
}

void BasicSynthSoundPlayer::startDeferred (int note, float velocity, bool)
{
    start (note, velocity, false);
}

void BasicSynthSoundPlayer::renderNextBlock (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples, int)
{
    // A player that has not started renders silence; skipping it changes nothing audible.
    if (isFinished || ! isStarted)
        return;

    const auto waveform = synthPoint.waveform.get();
    // outputs has eight slots, so channels beyond the eighth are left as they are.
    const int numChannels = juce::jmin (buffer.getNumChannels(), 8);
    float* outputs[8] = {};
    for (int ch = 0; ch < numChannels; ++ch)
        outputs[ch] = buffer.getWritePointer (ch, bufferStart);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto e = nextEnvelopeLevel();

        // Stays 0, and so silent, for a waveform that is neither of the two below.
        double signal = 0.0;
        if (waveform == BasicSynthSoundPoint::sine)
            signal = std::sin (currentAngle) * level;
        else if (waveform == BasicSynthSoundPoint::noise)
            signal = juce::jmin (noiseSource.nextFloat(), 0.9999999f) * 0.25 - 0.125;

        const auto out = (float) (e * level * signal * heldLevel);

        // Added, not written over, so what is already in the buffer stays.
        for (int ch = 0; ch < numChannels; ++ch)
            outputs[ch][i] += out;

        currentAngle += angleDelta;

        // Tested after the sample is written; the rest of the block then gets nothing from this
        // player.
        if (governingEnvelopeEnded())
        {
            finish();
            return;
        }
    }
}
