#pragma once

#include "DampingTone.h"
#include "SoftTone.h"
#include "SoundPlayer.h"
#include "SynthesizerVoice.h"
#include "VoiceContext.h"

/** A voice of the instrument: holds the players of every point of one note (or one pedal
    event), starts them by their layer's trigger, passes releases on and mixes them. It knows its
    synthesizer only through the narrow context. Audio thread, or a thread holding the render
    lock: the voice has no lock of its own. */
class VoicePoint final : public SynthesizerVoice, public NVStore, private PlayerSink
{
public:
    static constexpr int maxPlayers = 64;

    VoicePoint (VoiceContext& context, bool isReserved);
    ~VoicePoint() override;

    bool canPlaySound (SoundPoint* sound) override;
    void startNote (int note, float velocity, SoundPoint* point, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    bool isVoiceActive() const override { return ! points.empty(); }
    void pitchWheelMoved (int newValue) override { pitchWheelPosition = newValue; }
    void controllerMoved (int, int) override {}
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples) override;

    /** How a note (or pedal event) begins: what the synthesizer knows of it beyond its points. */
    struct NoteStart
    {
        int note = -1;
        int midiChannel = 0;
        juce::uint32 order = 0;  // the note-on count, for stealing the oldest
        bool sustained = false;  // the channel's sustain pedal is down
        float softDepth = 0.0f;  // the channel's soft pedal, 0..1
        double sampleRate = 0.0; // for the soft pedal's colour
        bool undamped = false;   // the key has no damper
    };

    /** Takes a note, cutting the one it held: its key down, its colours fresh. A pedal voice
        takes neither the soft pedal's colour nor a missing damper: those are the notes'. Then
        startNote for each of its points. */
    void begin (const NoteStart& start);

    void releaseNote (int note, bool allowTailOff, bool fromPedal);

    /** A key-up of the note on the channel reaches this voice: one of its points plays that key
        there and the voice is no single-instance sound (those ignore note-off). */
    bool answersNoteOff (int note, int midiChannel) const;

    /** Has a player of the layer that has not received its release yet. */
    bool holdsUnreleasedPlayerOf (const SoundLayer* layer) const;

    /** Active, and every player belongs to a layer other than a single-instance one. */
    bool holdsPlayerOtherThanSingleInstance() const;

    /** Ends at once every not yet started player of the layer (a pending release sound). */
    void cancelPendingPlayersOf (const SoundLayer* layer);

    /** The key is up but the pedal, only partly down (`depth` 0..1), lets the dampers touch the
        strings: the note's sounds fade exponentially at the pace of the depth (PedalReading::
        dampingAt), starting their release if they have not yet, and their high partials faster. */
    void dampNoteOn (float depth);

    /** Sets how fast note sounds already fading go on fading: 0 holds them where they are (a
        pedal that catches them), 1 lets them fade as released. */
    void setNoteOnFadeSpeed (float speed);

    /** The level the voice's sounds play at (pedal noises by how the pedal moved); 1 unless set. */
    void setSoundLevel (float level) noexcept { soundLevel = level; }

    /** The first point's layer plays one instance at a time. */
    bool isSingleInstance() const;

    /** True once after a render in which one of the voice's players ended. */
    bool takePlayerEnded() noexcept { return std::exchange (playerEnded, false); }

    const PlayerArray& getPlayers() const noexcept { return players; }
    int getPitchWheel() const noexcept { return pitchWheelPosition; }

    /** Read by the players the voice's points create. */
    VoiceContext& context;
    const bool isReserved;

private:
    int pitchWheelPosition = 8192;
    std::vector<SoundPoint::Ptr> points;
    PlayerArray players;
    int nextReplaceIndex = -1;
    int noteVelocity127 = 0;
    juce::uint32 noteOnMillis = 0;

    /** The soft pedal's colour, set for each note when it starts; inactive without it. */
    SoftTone softTone;

    /** The felt's colour at half pedal; reset for each note when it starts. */
    DampingTone dampingTone;

    /** The key has no damper: releases leave its note sounding (its recording decays on) and
        play its release sounds as after a pedalled note. Set for each note when it starts. */
    bool undamped = false;

    float soundLevel = 1.0f;

    void startPoint (SoundPoint* point, int note, float velocity, int pitchWheel);
    void take (SoundPlayer::Ptr player) override;
    void addPlayer (SoundPoint::Ptr point, SoundPlayer::Ptr player);
    void removePlayer (size_t index);
    void clearIfIdle();
    enum class Sounds
    {
        all,
        notes, // the players of "Note On" layers (and single-instance ones)
        others
    };

    /** Renders the players (those asked for) into the buffer; true when one of them ended. */
    bool renderPlayers (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples, Sounds which = Sounds::all);
    static bool isNoteSound (const SoundPlayer& player) noexcept;

    /** Renders a player whose point has a low-pass through its filter, in pieces, into the buffer. */
    void renderFiltered (SoundPlayer& player, juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples);

    /** Renders the players apart, in pieces, and adds them through the damping's and the soft
        pedal's colours, at the voice's level. */
    bool renderColoured (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples);

    /** The note being started while its point creates players. */
    struct Starting
    {
        SoundPoint* point = nullptr;
        int note = 0;
        float velocity = 0.0f;
        int pitchWheel = 8192;
    };

    Starting starting;
    bool playerEnded = false;
    juce::AudioBuffer<float> softScratch { 2, 256 }; // sized once: rendering never allocates
    juce::AudioBuffer<float> filterScratch { 2, 256 }; // a filtered player's pieces; sized once too

    JUCE_DECLARE_NON_COPYABLE (VoicePoint)
};
