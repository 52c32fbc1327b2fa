#pragma once

#include "SampleRun.h"
#include "SoundPlayer.h"
#include "model/SamplerSoundPoint.h"

/** Plays a sampler point's recorded data for one voice: repitched with linear interpolation,
    optional loop (plain or ping-pong, crossfaded at the seam), optional reversed playback with a
    lead, voice compression toward the sample's RMS level, end fades, gains and envelopes. */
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
    /** One read of a channel of the player's data, as the per-sample path makes it: clamped to
        the region, blended across the loop's seam. */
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
        output rate, the tuning and the model values themselves, so the same inputs give the same
        settings and a change anywhere else (another point, another voice) keeps the carried run. */
    struct PreparedFor
    {
        int wheel = -1;
        bool flipped = false;
        bool repitch = false;
        int trigger = -1;
        double outputRate = 0.0;
        std::uint32_t tuning = 0; // the tuning table's serial: a retuned key retunes its sounding note
        int detune = 0, bendRange = 0, pointDetune = 0, root = 0, sourceRate = 0;
        float gain = 0.0f, compress = 0.0f, crossfadeSeconds = 0.0f;
        bool operator== (const PreparedFor& o) const noexcept
        {
            return wheel == o.wheel && flipped == o.flipped && repitch == o.repitch && trigger == o.trigger
                   && outputRate == o.outputRate && tuning == o.tuning && detune == o.detune && bendRange == o.bendRange
                   && pointDetune == o.pointDetune && root == o.root && sourceRate == o.sourceRate && gain == o.gain
                   && compress == o.compress && crossfadeSeconds == o.crossfadeSeconds;
        }
    };
    PreparedFor preparedFor;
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
    float compressionFactor (float amount, double ratio) noexcept;
    double outputRate() const noexcept;

    /** The end fade's level at read position p moving by r per output sample (loops off). */
    float endFade (double p, double r) const noexcept;
    void captureRegion() noexcept;

    /** The source's channels (right null when mono) and the block's outputs (right null when mono). */
    struct Channels
    {
        const void* left; // of the data's width
        const void* right;
        float* outLeft;
        float* outRight;
    };

    /** A stretch that renders like the per-sample path with none of its branches taken, or length 0. */
    struct RunPlan
    {
        int length;
        SeamBlend seam;
        SegmentEnvelope::Segment envelopeSegment;
        int stretch; // frames the plan holds for, of which the run takes `length`
    };

    /** A run the last block ended inside of. While nothing but this player's own rendering has
        moved its state (the block settings, the envelope, a kill), the next block goes on with
        it instead of planning afresh: a small host block then costs little more per frame. */
    struct CarriedRun
    {
        int frames = 0; // of the planned stretch, still to render
        unsigned int envelopeRevision = 0;
        SampleRun run;
        SampleRunRenderer renderer = nullptr;
        bool stereoOutput = false; // the renderer's output layout
        bool fadingIn = false;     // the renderer's fade-in, dropped once the fade is done
    };

    /** Renders up to `numSamples` frames of the carried run; returns how many it rendered. */
    int continueCarriedRun (const Channels& io, int numSamples) noexcept;

    PreparedFor currentInputs() const noexcept;

    /** When the block's inputs changed: the bent pitch, the seam's crossfade length and the gains' targets. */
    void prepareBlock (const PreparedFor& inputs) noexcept;

    /** The block from `from` on in planned runs, or sample by sample where no run fits. Kept out
        of renderNextBlock, whose carried run is most blocks' whole work. */
    [[gnu::noinline]] void renderPlanned (const Channels& io, int from, int numSamples) noexcept;

    RunPlan planRun (int remaining) const noexcept;

    /** True when every seam partner read of a run of `length` from here has both its frames. */
    bool seamPartnersInside (SeamBlend seam, int length) const noexcept;
    SeamPartner seamPartnerFor (SeamBlend seam) const noexcept;

    void renderRun (const Channels& io, int offset, RunPlan plan) noexcept;

    //--- The per-sample path: reading, gain, then position.
    template <typename Sample>
    float readSampleOf (const Sample* channelData, double position, double ratio) const noexcept;
    void renderOneSample (const Channels& io, int offset) noexcept;
    std::pair<float, float> readFrame (const Channels& io, double p, double r) const noexcept;
    float compressionGain (double r) noexcept;
    float nextGain (double p, double r) noexcept;

    /** Loop wrap and ping-pong turn after the position moved on from a sample read at ratio r;
        both paths call it. */
    void wrapAtLoopEdges (double r) noexcept;

    /** How many of the block's samples a streamed player can render from frames already read
        (asking the disk for what comes next); the rest it counts late. */
    int streamedSamples (int numSamples) noexcept;

    /** Frames whose data was late: played silent, the note moving on through them as if heard. */
    void passSilently (int numSamples) noexcept;

    /** Ends the player once the position left the data or the governing envelope ran out. */
    void finishIfEnded() noexcept;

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
    CarriedRun carried;
};
