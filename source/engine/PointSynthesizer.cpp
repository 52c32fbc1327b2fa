/*
 * Joins note routing, pedals, string resonance, output level and mapping loads into one
 * synthesizer, passing incoming events on to the parts that answer them. The render lock ties
 * rendering and loading together: a load holds it while voices and layers are replaced, and a
 * block that cannot take it at once is left silent. In a block that renders, changed settings are
 * taken first, then the MIDI kept from skipped blocks is replayed, then the block's own MIDI and
 * voices are processed. The output level is applied last, whether or not the lock was taken.
 */
#include "PointSynthesizer.h"

#include "RealtimeCheck.h"

PointSynthesizer::PointSynthesizer (std::function<juce::AudioPlayHead*()> playHead)
    : playHeadSource (std::move (playHead))
{
    createVoices();
    loading.addLayerIfNone();
}

PointSynthesizer::~PointSynthesizer()
{
    loading.shutDown();
    {
        const juce::ScopedLock rendering (getRenderLock());
        clearVoices(); // every player goes back to the pool before it is destroyed
        layers.clear();
    }
    // Players going back to the pool hand their references to the release queue, so it is
    // collected last, once the lock is free again.
    releases.collect();
}

void PointSynthesizer::createVoices()
{
    const juce::ScopedLock rendering (getRenderLock());
    router.createVoices();
}

void PointSynthesizer::setCurrentPlaybackSampleRate (double newRate)
{
    {
        const juce::ScopedLock rendering (getRenderLock());
        Synthesizer::setCurrentPlaybackSampleRate (newRate);
        // Passes on the base's member, so it must follow the base call that takes the new rate.
        strings.prepare (sampleRate);
    }
    releases.collect();
}

juce::uint32 PointSynthesizer::getRenderedMillis() const noexcept
{
    // At 48000 Hz a clock of 96000 samples gives 2000 ms; before a rate is set the result is 0.
    return sampleRate > 0.0 ? (juce::uint32) ((double) getSampleClock() * 1000.0 / sampleRate) : 0;
}

void PointSynthesizer::handleMidiEvent (const juce::MidiMessage& message)
{
    // Must come first: a sostenuto press or a sustain release reads the key state to decide which
    // notes stay held.
    pedals.followKeys (message);
    Synthesizer::handleMidiEvent (message);
}

void PointSynthesizer::noteOn (int midiChannel, int midiNoteNumber, float velocity)
{
    router.noteOn (midiChannel, midiNoteNumber, velocity);
}

void PointSynthesizer::noteOff (int midiChannel, int midiNoteNumber, float, bool allowTailOff)
{
    pedals.keyUp (midiChannel, midiNoteNumber, allowTailOff);
}

void PointSynthesizer::handleSustainPedal (int midiChannel, bool isDown)
{
    pedals.sustain (midiChannel, isDown);
}

void PointSynthesizer::handleSustainPedalDepth (int midiChannel, float depth)
{
    pedals.sustainDepth (midiChannel, depth);
}

void PointSynthesizer::handleSostenutoPedal (int midiChannel, bool isDown)
{
    pedals.sostenuto (midiChannel, isDown);
}

void PointSynthesizer::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    // The soft pedal's depth is noted there but still returns false, so that controller reaches
    // the base as well; only the sustain pedal outside the switch mode ends here.
    if (! pedals.controller (midiChannel, controllerNumber, controllerValue))
        Synthesizer::handleController (midiChannel, controllerNumber, controllerValue);
}

void PointSynthesizer::allNotesOff (int midiChannel, bool allowTailOff)
{
    Synthesizer::allNotesOff (midiChannel, allowTailOff);
    pedals.allNotesOff (midiChannel);
}

SynthesizerVoice* PointSynthesizer::findFreeVoice (SoundPoint* sound, int midiChannel, int midiNoteNumber,
                                                   bool stealIfNoneAvailable)
{
    return router.findFreeVoice (sound, midiChannel, midiNoteNumber, stealIfNoneAvailable);
}

void PointSynthesizer::renderNextBlock (juce::AudioBuffer<float>& outputAudio, const juce::MidiBuffer& inputMidi,
                                        int startSample, int numSamples)
{
    // A mapping load holds this lock; never wait for it here: the block stays silent instead,
    // and its pedals, wheel and key releases reach the next block that renders.
    bool rendering = false;
    {
        QUELLIN_CANNOT_WAIT;
        // Taken by hand, so each path through the rendering branch must reach the exit below; an
        // early return would leave later loads waiting.
        rendering = getRenderLock().tryEnter();
    }

    if (rendering)
    {
        takeBlockInputs (tuning.acquire());
        router.letSurplusVoicesGo();
        // Goes through this class's own handler, so the key state follows the replayed messages
        // too.
        output.replaySkipped ([this] (const juce::MidiMessage& m) { handleMidiEvent (m); });
        processBlock (outputAudio, inputMidi, startSample, numSamples);

        QUELLIN_CANNOT_WAIT;
        getRenderLock().exit();
    }
    else
    {
        output.skip (inputMidi, startSample, numSamples);
        // Time passes in silent blocks as well: pedal travel and the rendered milliseconds are
        // measured on this clock.
        advanceSampleClock (numSamples);
    }

    output.applyLevel (outputAudio, startSample, numSamples);
}

// The serial moves only when an input differs from the last block's, and skips 0 when it wraps.
void PointSynthesizer::takeBlockInputs (const TuningTable& table) noexcept
{
    const BlockInputs now { table.serial, settings.detuneCents.get(), settings.pitchBendRange.get(),
                            settings.forwardCompressVoices.get(), settings.reverseCompressVoices.get() };
    if (now == blockInputs)
        return;
    blockInputs = now;
    if (++blockInputsSerial == 0)
        blockInputsSerial = 1;
}

void PointSynthesizer::renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    // The strings drive the voices through this callback, handing them the feed to fill; the
    // result tells whether any voice ended.
    const bool anyEnded = strings.render (outputAudio, startSample, numSamples,
                                          [this] (juce::AudioBuffer<float>& out, int start, int count, StringFeed* feed)
                                          { return router.renderVoices (out, start, count, feed); });
    if (anyEnded)
        router.releaseSingleInstancesIfAlone();
}

void PointSynthesizer::loadMapping (MappingEntry entry)
{
    // Held throughout: the audio thread renders silence instead of seeing half-built layers.
    const juce::ScopedLock holding (getRenderLock());

    mappingTree = entry.mapping;
    pedals.readDampers (entry.mapping);
    loading.name (entry);
    setLoadingProgress (0.0f, true);

    for (auto* voice : voices)
    {
        static_cast<VoicePoint*> (voice)->releaseNote (voice->getCurrentlyPlayingNote(), false, false);
        voice->stopNote (0.0f, false);
    }

    // Takes the render lock a second time, which works because a juce::CriticalSection is
    // re-entrant.
    createVoices();
    // The old loader is stopped before its layers are replaced, and the new one starts only when
    // they are in place.
    loading.stopLoader();
    loading.replaceLayers (entry.mapping);
    strings.centre();
    loading.startLoader (entry.monolithPath);
}

void PointSynthesizer::loaderProgressed (float progress)
{
    // The strings stay centred during a load and are placed once progress reaches 1; at 0.99 it is
    // only reported.
    if (progress >= 1.0f)
        strings.place (loading.getPlacedPoints());
    setLoadingProgress (progress, true);
}

void PointSynthesizer::setLoadingProgress (float progress, bool notify)
{
    loading.setProgress (progress);

    // Runs on the caller's thread, and under the render lock when a load begins, so a slow
    // callback lengthens the silence.
    if (onLoadingProgress)
        onLoadingProgress (progress);

    if (notify)
        sendChangeMessage();
}
