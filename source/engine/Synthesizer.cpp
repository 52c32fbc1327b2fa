/*
 * Cuts a block of audio at its MIDI events, so that the voices render up to an event before it
 * changes them, and passes each event on to the voices it concerns. In most handlers a channel of
 * 0 or less means every voice, otherwise only those playing on that channel are reached. Sustain
 * flags and wheel positions are kept by channel, apart from the voices. The rest chooses voices:
 * an idle one if there is one, otherwise the one whose loss should be heard least.
 */
#include "Synthesizer.h"

Synthesizer::Synthesizer()
{
    // 8192 is the middle of the 14-bit wheel range, so a channel that has sent no wheel message
    // counts as unbent.
    std::fill (std::begin (lastPitchWheelValues), std::end (lastPitchWheelValues), 8192);
}

Synthesizer::~Synthesizer() = default;

SynthesizerVoice* Synthesizer::addVoice (SynthesizerVoice* newVoice)
{
    // The voice is given the current rate here because setCurrentPlaybackSampleRate returns early
    // when the rate is unchanged and would not reach a voice added later.
    newVoice->setCurrentPlaybackSampleRate (sampleRate);
    // Room for one candidate per voice, the new one included, lets pickVoiceToSteal fill the list
    // without allocating while it renders.
    stealCandidates.reserve ((size_t) voices.size() + 1);
    return voices.add (newVoice);
}

void Synthesizer::clearVoices()
{
    voices.clear();
}

void Synthesizer::setCurrentPlaybackSampleRate (double newRate)
{
    if ((sampleRate == newRate))
        return;

    // Every voice is cut without a tail while the old rate still stands, so no note carries on
    // across the change. This also clears all the sustain flags.
    allNotesOff (0, false);
    sampleRate = newRate;

    for (auto* voice : voices)
        voice->setCurrentPlaybackSampleRate (newRate);
}

void Synthesizer::renderNextBlock (juce::AudioBuffer<float>& outputAudio, const juce::MidiBuffer& inputMidi,
                                   int startSample, int numSamples)
{
    processBlock (outputAudio, inputMidi, startSample, numSamples);
}

void Synthesizer::processBlock (juce::AudioBuffer<float>& outputAudio, const juce::MidiBuffer& midiData,
                                int startSample, int numSamples)
{
    const bool hasChannels = outputAudio.getNumChannels() > 0;
    // Events placed before startSample are skipped; those from startSample on are all handled by
    // the end of the call.
    auto midiIterator = midiData.findNextSamplePosition (startSample);
    bool firstEvent = true;

    const auto render = [&] (int start, int count)
    {
        if (hasChannels)
            renderVoices (outputAudio, start, count);

        // The clock moves on even when there are no channels to render into, so it keeps counting
        // samples either way.
        advanceSampleClock (count);
    };

    while (numSamples > 0)
    {
        if (midiIterator == midiData.cend())
        {
            render (startSample, numSamples);
            return;
        }

        const auto metadata = *midiIterator;
        const int samplesToNextMidiMessage = metadata.samplePosition - startSample;

        if (samplesToNextMidiMessage >= numSamples)
        {
            render (startSample, numSamples);
            break; // this event and the rest are handled below, once each
        }

        ++midiIterator;

        // An event too close to the last cut is handled at once, ahead of the samples before it,
        // which saves a tiny render. Unless subdivision is strict, the first event with samples
        // before it is cut exactly. With a start of 0 and a minimum of 32, an event at 10 is cut
        // at 10, while one at 40 is only 30 further on and acts at 10 too.
        if (samplesToNextMidiMessage < ((firstEvent && ! subBlockSubdivisionIsStrict) ? 1 : minimumSubBlockSize))
        {
            handleMidiEvent (metadata.getMessage());
            continue;
        }

        firstEvent = false;
        render (startSample, samplesToNextMidiMessage);
        handleMidiEvent (metadata.getMessage());
        startSample += samplesToNextMidiMessage;
        numSamples -= samplesToNextMidiMessage;
    }

    // Events at or past the end of the range act after its last sample rather than being dropped,
    // so a late note-off still reaches its voice.
    for (; midiIterator != midiData.cend(); ++midiIterator)
        handleMidiEvent ((*midiIterator).getMessage());
}

void Synthesizer::renderVoices (juce::AudioBuffer<float>& outputAudio, int startSample, int numSamples)
{
    for (auto* voice : voices)
        voice->renderNextBlock (outputAudio, startSample, numSamples);
}

void Synthesizer::handleMidiEvent (const juce::MidiMessage& m)
{
    const int channel = m.getChannel();

    // The order of the tests matters. JUCE reports a note-on of velocity 0 as a note-off, so it
    // falls to the second test. All-notes-off and all-sound-off are themselves controller messages
    // and must be caught before isController.
    if (m.isNoteOn())
        noteOn (channel, m.getNoteNumber(), m.getFloatVelocity());
    else if (m.isNoteOff())
        noteOff (channel, m.getNoteNumber(), m.getFloatVelocity(), true);
    else if (m.isAllNotesOff() || m.isAllSoundOff())
        allNotesOff (channel, false);
    else if (m.isPitchWheel())
    {
        const int wheelPos = m.getPitchWheelValue();
        // Stored even when the channel has no voice playing, since handlePitchWheel reaches only
        // voices that already are.
        if (channel >= 1 && channel <= 16)
            lastPitchWheelValues[channel - 1] = wheelPos;
        handlePitchWheel (channel, wheelPos);
    }
    else if (m.isAftertouch())
        handleAftertouch (channel, m.getNoteNumber(), m.getAfterTouchValue());
    else if (m.isChannelPressure())
        handleChannelPressure (channel, m.getChannelPressureValue());
    else if (m.isController())
        handleController (channel, m.getControllerNumber(), m.getControllerValue());
    else if (m.isProgramChange())
        handleProgramChange (channel, m.getProgramChangeNumber());
}

void Synthesizer::allNotesOff (int midiChannel, bool allowTailOff)
{
    for (auto* voice : voices)
        if (midiChannel <= 0 || voice->isPlayingChannel (midiChannel))
            voice->stopNote (1.0f, allowTailOff);

    // Only this channel's pedal: another channel's held notes still wait for their own pedal.
    if (midiChannel >= 1 && midiChannel <= 16)
        sustainPedalsDown.reset ((size_t) midiChannel);
    else
        sustainPedalsDown.reset();
}

void Synthesizer::handlePitchWheel (int midiChannel, int wheelValue)
{
    for (auto* voice : voices)
        if (midiChannel <= 0 || voice->isPlayingChannel (midiChannel))
            voice->pitchWheelMoved (wheelValue);
}

void Synthesizer::handleController (int midiChannel, int controllerNumber, int controllerValue)
{
    // The synthesizer's own pedal handling runs first. Every controller, pedals included, then
    // goes on to the voices with its raw value, so they hear of it after the pedal state has
    // changed.
    switch (controllerNumber)
    {
        case 0x40: handleSustainPedal (midiChannel, controllerValue >= 64); break;
        case 0x42: handleSostenutoPedal (midiChannel, controllerValue >= 64); break;
        case 0x43: handleSoftPedal (midiChannel, controllerValue >= 64); break;
        default: break;
    }

    for (auto* voice : voices)
        if (midiChannel <= 0 || voice->isPlayingChannel (midiChannel))
            voice->controllerMoved (controllerNumber, controllerValue);
}

void Synthesizer::handleAftertouch (int midiChannel, int midiNoteNumber, int aftertouchValue)
{
    for (auto* voice : voices)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber
            && (midiChannel <= 0 || voice->isPlayingChannel (midiChannel)))
            voice->aftertouchChanged (aftertouchValue);
}

void Synthesizer::handleChannelPressure (int midiChannel, int channelPressureValue)
{
    for (auto* voice : voices)
        if (midiChannel <= 0 || voice->isPlayingChannel (midiChannel))
            voice->channelPressureChanged (channelPressureValue);
}

void Synthesizer::handleSustainPedal (int midiChannel, bool isDown)
{
    // The flags are indexed by the channel number itself, 1 to 16, unlike the wheel positions,
    // which start at 0.
    if (midiChannel < 1 || midiChannel > 16)
        return;

    // Only the flag changes here and no voice is stopped; the voices learn of the pedal from the
    // controllerMoved call that follows in handleController.
    sustainPedalsDown.set ((size_t) midiChannel, isDown);
}

void Synthesizer::handleSostenutoPedal (int midiChannel, bool isDown)
{
    // Pressing the pedal marks just the voices playing on the channel at that moment, so notes
    // struck later are not caught. Lifting it stops the marked ones, with their tails.
    for (auto* voice : voices)
    {
        if (! voice->isPlayingChannel (midiChannel))
            continue;

        if (isDown)
            voice->setSostenutoPedalDown (true);
        else if (voice->isSostenutoPedalDown())
            voice->stopNote (1.0f, true);
    }
}

SynthesizerVoice* Synthesizer::findFreeVoice (SoundPoint* sound, int midiChannel, int midiNoteNumber,
                                              bool stealIfNoneAvailable)
{
    // The first idle voice that can play the sound wins, in the order of the list. With none idle
    // and stealing not allowed the result is null.
    for (auto* voice : voices)
        if (! voice->isVoiceActive() && voice->canPlaySound (sound))
            return voice;

    return stealIfNoneAvailable ? findVoiceToSteal (sound, midiChannel, midiNoteNumber) : nullptr;
}

SynthesizerVoice* Synthesizer::findVoiceToSteal (SoundPoint* sound, int, int)
{
    return pickVoiceToSteal (sound, true);
}

SynthesizerVoice* Synthesizer::findVoiceToLetGo()
{
    // Voices already leaving are passed over, so the result is one not yet on its way out, or null
    // if there is none.
    return pickVoiceToSteal (nullptr, false);
}

// Tries three groups in turn, the oldest voice first in each: released, key up, then the remaining
// unprotected ones. The protected pair is given up last, and null is returned only when there is
// no candidate at all.
SynthesizerVoice* Synthesizer::pickVoiceToSteal (SoundPoint* sound, bool includeLeaving)
{
    // Protect the lowest and highest held notes: they carry the bass line and the melody.
    SynthesizerVoice* low = nullptr;
    SynthesizerVoice* top = nullptr;

    stealCandidates.clear();

    // Idle voices are no candidates: they exist beyond the polyphony, which only sounding voices fill.
    for (auto* voice : voices)
    {
        if (! voice->isVoiceActive() || ! voice->canPlaySound (sound) || (voice->isLeaving() && ! includeLeaving))
            continue;

        stealCandidates.push_back (voice);

        // Released voices can be candidates but never protected, however low or high their note.
        if (! voice->isPlayingButReleased())
        {
            const auto note = voice->getCurrentlyPlayingNote();

            // The comparison is strict, so of two voices holding the same lowest note just the
            // first in the list is protected.
            if (low == nullptr || note < low->getCurrentlyPlayingNote())
                low = voice;

            if (top == nullptr || note > top->getCurrentlyPlayingNote())
                top = voice;
        }
    }

    // A single held note, or several of the same pitch, would be both; it is kept as the low one.
    if (top == low)
        top = nullptr;

    // Oldest first; an insertion sort is stable and, unlike std::stable_sort, never allocates.
    for (size_t i = 1; i < stealCandidates.size(); ++i)
        for (size_t j = i; j > 0 && stealCandidates[j]->wasStartedBefore (*stealCandidates[j - 1]); --j)
            std::swap (stealCandidates[j], stealCandidates[j - 1]);

    // The list is sorted by now, so the first match is also the oldest. With 40, 52 and 72 held
    // down, 52 is taken even if 40 began earlier.
    const auto firstWhere = [&] (auto predicate) -> SynthesizerVoice*
    {
        for (auto* voice : stealCandidates)
            if (voice != low && voice != top && predicate (voice))
                return voice;
        return nullptr;
    };

    if (auto* v = firstWhere ([] (SynthesizerVoice* voice) { return voice->isPlayingButReleased(); }))
        return v;

    if (auto* v = firstWhere ([] (SynthesizerVoice* voice) { return ! voice->isKeyDown(); }))
        return v;

    if (auto* v = firstWhere ([] (SynthesizerVoice*) { return true; }))
        return v;

    // Reached when the protected voices are the only candidates left: with 40 and 72 held, 72 goes
    // and the bass stays. A lone held note is returned as low.
    return top != nullptr ? top : low;
}
