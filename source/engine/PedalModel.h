#pragma once

#include "PedalReading.h"
#include "SympatheticStrings.h"
#include "Synthesizer.h"
#include "model/SoundLayer.h"

#include <array>
#include <bitset>

class InstrumentSettings;
class NoteRouter;
class VoicePoint;

/** The pedals and the dampers: the sustain pedal as a switch, catching or continuous (half
    pedal: key-up notes fade at the speed of its depth), the sostenuto pedal holding the dampers
    of the keys down when it went down, the soft pedal's depth for the notes struck under it, the
    sounds the sustain pedal's press and release play (on the two pedal voices), and which keys
    have no damper. The sustain switches themselves are the synthesizer's (sustainPedalsDown).
    Audio thread, or a thread holding the render lock. */
class PedalModel
{
public:
    static constexpr int pedalDownVoiceIndex = 0;
    static constexpr int pedalUpVoiceIndex = 1;

    PedalModel (Synthesizer& synth, const InstrumentSettings& settings,
                const juce::ReferenceCountedArray<SoundLayer, juce::CriticalSection>& layers, NoteRouter& router);

    /** Follows which keys are down (their dampers are up), before the message is handled. */
    void followKeys (const juce::MidiMessage& message) { keys.processNextMidiEvent (message); }

    /** A key went up: its notes are released, or held by the pedal (as far as it is down). */
    void keyUp (int midiChannel, int midiNoteNumber, bool allowTailOff);

    void sustain (int midiChannel, bool isDown);

    /** The sustain pedal at a depth, 0 (up) .. 1 (down), for the catching and continuous modes:
        going down (from 0) is a press, reaching 0 a release, and between them key-up notes fade
        at a speed that follows the depth. */
    void sustainDepth (int midiChannel, float depth);

    void sostenuto (int midiChannel, bool isDown);

    /** The soft pedal's depth, and the sustain pedal outside the switch mode; true when the
        controller is handled (the voices ignore controllers). */
    bool controller (int midiChannel, int controllerNumber, int controllerValue);

    /** After all notes of the channel (0: every channel) were stopped: its pedal is up. */
    void allNotesOff (int midiChannel);

    /** How far the channel's (1..16) soft pedal is down, 0..1. */
    float softDepth (int midiChannel) const noexcept { return softDepths[(size_t) midiChannel]; }

    /** The key has a damper (keys above the set's highest damper key have none). */
    bool hasDamper (int midiNoteNumber) const noexcept { return midiNoteNumber <= highestDamperKey; }

    /** How far each string's damper is up: while its key is down or the sostenuto pedal holds
        it, when it has none, and else as far as a sustain pedal is down. */
    void liftDampers (SympatheticStrings::DamperLifts& lifts) const noexcept;

    /** Takes the mapping's highest damper key. Message thread, holding the render lock. */
    void readDampers (const juce::ValueTree& mapping);

private:
    /** Catching and continuous modes: notes fading on the channel are held again by the pedal. */
    void catchFadingNotes (int midiChannel);

    /** Key-up notes held by the pedal fade at the speed of its depth: held where they are at
        full depth, faster the less it is down. */
    void dampKeyUpNotes (int midiChannel);
    void dampKeyUpNote (VoicePoint& voice, int midiChannel);

    /** The channel's sustain pedal as it lifts the dampers, 0..1, in every mode. */
    float sustainLift (int midiChannel) const noexcept;

    /** The sounds of the layers with the trigger, on the pedal voice, at pedalSoundLevel. */
    void playPedalLayers (SoundLayer::LayerTrigger trigger, int voiceIndex, int midiChannel);

    Synthesizer& synth;
    const InstrumentSettings& settings;
    const juce::ReferenceCountedArray<SoundLayer, juce::CriticalSection>& layers;
    NoteRouter& router;

    juce::MidiKeyboardState keys;

    /** Per channel (1..16): how far the sustain pedal lifts the dampers (0 up .. 1 down; a
        switch reads only the ends), and how far the soft pedal is down (0..1). */
    std::array<float, 17> sustainDepths {};
    std::array<float, 17> softDepths {};

    /** Per channel (1..16): a continuous sustain pedal's travel (its zones and moves). */
    std::array<PedalReading::Travel, 17> pedalTravels {};

    /** The level of the pedal sound the controller being handled starts (1 but for a continuous
        pedal, which sets it by how the pedal moved). */
    float pedalSoundLevel = 1.0f;

    /** Keys above this one have no damper (the mapping's highestDamperKey). Written by a mapping
        load, which holds the render lock, as the audio thread does while it reads it. */
    int highestDamperKey = 88;

    /** Per channel (1..16): the keys whose dampers the sostenuto pedal holds up. */
    std::array<std::bitset<128>, 17> sostenutoDampers {};

    /** A pedal layer's points, reserved once. */
    std::vector<SoundPoint::Ptr> pedalPoints;

    JUCE_DECLARE_NON_COPYABLE (PedalModel)
};
