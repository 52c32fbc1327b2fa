#pragma once

#include "FrameReads.h"
#include "PlayerScratch.h"
#include "SoundPlayer.h"
#include "model/SamplerSoundPoint.h"

/** Plays a sampler point's recorded data for one voice: repitched with linear interpolation,
    optional loop (plain or ping-pong, crossfaded at the seam), optional reversed playback with a
    lead, voice compression toward the sample's RMS level, end fades, gains and envelopes. Every
    channel pair of the recording plays to left and right (a lone last channel to both).

    A block renders in stages over stretches of the voice's scratch: the read positions (loop
    wraps, ping-pong turns, reversal), from them how far a streamed note can play, the frames
    interpolated at them, each frame's gain (compression, envelopes, fades), then the mix. */
class SamplerSoundPlayer : public SoundPlayer
{
public:
    SamplerSoundPlayer (SamplerSoundPoint& point, VoicePoint& voice);

    void startNote (int note, float velocity, int pitchWheel) override;
    void startDeferred (int note, float velocity, bool allowTailOff) override;
    void renderNextBlock (juce::AudioBuffer<float>& buffer, int bufferStart, int numSamples, int pitchWheel) override;
    void handOverReferences (ReleaseQueue& releases) noexcept override;

    void startPlayback (int note, float velocity);
    double getPitchRatio (double noteValue, int key) const;
    double getBentPitchRatio() const;
    double getStartPosition (double ratio);
    /** One read of a channel of the player's data, as the compression's level follower makes
        it: clamped to the region, blended across the loop's seam. */
    float readSample (const void* channelData, double position, double ratio) const noexcept;

    juce::AudioPlayHead* playHead = nullptr;
    juce::SmoothedValue<float> smoothedGain;
    juce::SmoothedValue<float> compressAmount;
    float loopStartPosition = 0.0f;
    float loopEndPosition = 0.0f;
    double pitchRatio = 1.0;
    mutable double lastSemitones = std::numeric_limits<double>::quiet_NaN(),
                   lastSemitonePower = 1.0; // getPitchRatio's last power of two

    /** What prepareBlock derives the block settings from: the voice's wheel and direction, the
        output rate, what the synthesizer's state gives every player (the serial of its block
        inputs: the tuning, Detune, bend range, compressions) and the model values themselves, so
        the same inputs give the same settings and a change anywhere else (another point, another
        voice) keeps the carried run. */
    struct PreparedFor
    {
        int wheel = -1;
        bool flipped = false;
        bool repitch = false;
        int trigger = -1;
        double outputRate = 0.0;
        std::uint32_t shared = 0; // VoiceContext::blockInputsSerial: a retuned key retunes its sounding note
        int pointDetune = 0, root = 0, sourceRate = 0;
        float gain = 0.0f, crossfadeSeconds = 0.0f;
        bool operator== (const PreparedFor& o) const noexcept
        {
            return wheel == o.wheel && flipped == o.flipped && repitch == o.repitch && trigger == o.trigger
                   && outputRate == o.outputRate && shared == o.shared && pointDetune == o.pointDetune && root == o.root
                   && sourceRate == o.sourceRate && gain == o.gain && crossfadeSeconds == o.crossfadeSeconds;
        }
    };
    PreparedFor preparedFor;

    /** What moves whenever an input of PreparedFor may have: the voice's wheel, direction and
        rate, the synthesizer's block inputs, the point's and its layer's change counters. While
        it holds, a block skips reading the inputs one by one. */
    struct InputsStamp
    {
        int wheel = -1;
        bool flipped = false;
        double outputRate = 0.0;
        std::uint32_t shared = 0, point = 0, layerChanges = 0;
        const SoundLayer* layer = nullptr;
        bool operator== (const InputsStamp& o) const noexcept
        {
            return wheel == o.wheel && flipped == o.flipped && outputRate == o.outputRate && shared == o.shared
                   && point == o.point && layerChanges == o.layerChanges && layer == o.layer;
        }
    };
    InputsStamp preparedStamp;
    int noteNumber = 0;
    double position = 0.0;
    float velocityGainLeft = 1.0f;
    float velocityGainRight = 1.0f;
    float fadeIn = 0.0f;
    float fadeOut = 1.0f;
    float normalisingGain = 0.0f;
    float followerWindowSeconds = 0.05f;
    LoopMode loopMode = LoopMode::loopOff;
    ReverseType reverseType = ReverseType::off;
    float levelFollower = 1.0f;
    int startPosition = 0;
    bool directionFlipped = false;
    SamplerSoundPoint& samplerPoint;

    static constexpr float maxCompressionRatio = 31.622776f; // 10^1.5: +-30 dB

    /** Every sample plays normalised: its RMS level (the loudest channel's) at this level, before the gains. */
    static constexpr float levelReference = 0.01f;

    /** With loops off the sound fades out over its last this many output samples, whatever its
        pitch, and is silent for the last few of them, so the cut at the data's end is inaudible. */
    static constexpr double endFadeSamples = 200.0;
    static constexpr double endSilenceSamples = 8.0;

private:
    float targetGain() const noexcept;
    float compressionFactor (float amount, double p, double ratio) noexcept;
    double outputRate() const noexcept;

    /** The end fade's level at read position p moving by r per output sample (loops off). */
    float endFade (double p, double r) const noexcept;
    void captureRegion() noexcept;

    PreparedFor currentInputs() const noexcept;
    InputsStamp currentStamp() const noexcept;
    /** Whether the stamp still matches what it was taken from. */
    bool stampHolds() const noexcept;
    /** A new stamp, and the block settings again when an input they come from moved. */
    void restamp() noexcept;

    /** When the block's inputs changed: the bent pitch, the seam's crossfade length and the gains' targets. */
    void prepareBlock (const PreparedFor& inputs) noexcept;

    /** Up to PlayerScratch::frames frames of the block, through every stage. */
    void renderStretch (PlayerScratch& scratch, float* outLeft, float* outRight, int numSamples) noexcept;
    /** A block longer than one stretch, stretch by stretch. */
    void renderStretches (PlayerScratch& scratch, float* outLeft, float* outRight, int numSamples) noexcept;

    /** Frames from the position on that need none of the stages' edge rules: positions that
        step without a wrap, turn or end, plain reads inside the data and outside the seam, and
        gains along the envelope's straight segment. Kept by the stretch that found them while
        nothing else moves the player: its block settings (prepareBlock drops it), its envelope
        (the revision), a kill, the data's end. */
    struct ClearAhead
    {
        int frames = 0;
        unsigned int envelopeRevision = 0;
        float envelopeIncrement = 0.0f; // the segment's, which holds while the revision does
        FrameReader reader = nullptr;
        FrameSource source; // the first channel pair, or a lone channel
    };
    ClearAhead clearAhead;

    /** After a stretch through every stage: how many frames on need none of their edge rules. */
    void planClearAhead() noexcept;

    /** A stretch of clear frames, the stages without their edge rules. */
    forcedinline void renderClear (PlayerScratch& scratch, float* outLeft, float* outRight, int numSamples) noexcept;

    //--- Positions: where each frame of the stretch reads, the player's position moving on.
    struct Placed
    {
        int frames;      // placed; fewer than asked when the sound leaves its data
        bool leavesData; // the position left the data after the last of them
    };
    Placed placePositions (PlayerScratch& scratch, int numSamples) noexcept;

    /** How many frames from here the position can step by r without a wrap, turn or end to look for. */
    int framesClearOfEdges (double r, int most) const noexcept;

    /** Loop wrap and ping-pong turn after the position moved on from a sample read at ratio r. */
    void wrapAtLoopEdges (double r) noexcept;

    //--- Frames: the recording's channels, pair by pair, read at the positions into the scratch.
    void readFrames (PlayerScratch& scratch, int count) noexcept;
    void readPair (PlayerScratch& scratch, const FrameSource& pair, const PlayerScratch::Span& span, int count,
                   float* left, float* right) const noexcept;
    void readStretch (const PlayerScratch& scratch, FrameSource pair, SeamBlend seam, int first, int count, double r,
                      float* left, float* right) const noexcept;
    template <typename Sample>
    float readUnitsOf (const Sample* channelData, double position, double ratio) const noexcept;
    float readUnits (const void* channelData, double position, double ratio) const noexcept;
    SeamBlend seamAt (double p, double r) const noexcept;
    SeamPartner seamPartnerFor (SeamBlend seam) const noexcept;

    //--- Gains: compression, envelopes, fades and the player's gain, applied to the frames read.
    /** Leaves the voice's output for the frames in the scratch; returns how many frames sound:
        fewer than `count` when the envelope ended the note. */
    int weighFrames (PlayerScratch& scratch, int count) noexcept;
    struct Steady
    {
        int length = 0;
        SegmentEnvelope::Segment segment {};
    };
    /** Frames from `at` on (of a span at ratio r ending at `end`) whose gain only the envelope's
        straight segment and the fade-in move; none when the next frame needs the full rule. */
    Steady steadyFrames (const PlayerScratch& scratch, int at, int end, double r) const noexcept;
    /** Frames [from, from + length) along the envelope's straight segment. */
    void weighSteady (PlayerScratch& scratch, int from, int length, SegmentEnvelope::Segment segment) noexcept;
    /** The first `length` frames along the segment, added to both outputs as they are weighed. */
    forcedinline void weighSteadyInto (const PlayerScratch& scratch, int length, SegmentEnvelope::Segment segment,
                                       float* outLeft, float* outRight) noexcept;
    float compressionGain (double p, double r) noexcept;
    /** The player's gain for the next frame (in the frames' units) with its envelopes and fades. */
    float nextGain (double p, double r, float unitGain) noexcept;

    //--- The mix.
    static void mixInto (const PlayerScratch& scratch, float* outLeft, float* outRight, int count) noexcept;

    //--- Streaming.
    /** A stream that ended short of the region ends the region there. */
    void settleEndedStream() noexcept;

    /** How many of the placed frames a streamed player can render from frames already read
        (asking the disk for what comes next); the rest it counts late. */
    int streamedFrames (const PlayerScratch& scratch, Placed& placed) noexcept;

    /** The furthest frame a read for a frame at p moving by r may touch, the level follower's
        look-ahead and a seam partner's included. */
    double furthestRead (double p, double r, double window) const noexcept;

    /** Frames [from, to) whose data was late: played silent, the note moving on through them as if heard. */
    void passSilently (const PlayerScratch& scratch, int from, int to) noexcept;

    SampleData::Ptr data;          // kept for the player's life, so the frames outlive every read
    SliceStream* stream = nullptr; // the data's stream when it plays from disk
    int streamOffset = 0;          // where the data begins in it
    bool countedIn = false;        // counted among the stream's users, from the note's start to the hand-over
    SampleWidth sampleWidth = SampleWidth::float32;
    int regionStart = 0; // first readable frame
    int regionEnd = 0;   // one past the last readable frame, never beyond the loaded data
    bool followerPrimed = false;
    double crossfadeFrames = 0.0; // per block: source rate x crossfade seconds, at most the loop
    bool compressible = false;    // per block: only note-on sounds follow the compression setting
};
