/*
 * Checks the voice filter by playing a sine with and without it and comparing the difference in
 * level with a computed response. Because a sine has a single frequency, that difference is the
 * filter's gain at the note's pitch. Key, velocity and envelope modulation are tested by moving
 * the cutoff a known number of cents and reading the gain that results. The remaining tests cover
 * extreme settings and mono output.
 */
#include "support/Instrument.h"

#include <gtest/gtest.h>

namespace
{
using namespace build;
constexpr double rate = Instrument::rate;

/** The resonant two-pole low-pass's gain in dB at `hz`: the analog prototype 1 / (s^2 + s/Q + 1)
    at the frequency the bilinear transform, warped at the cutoff, maps `hz` to. */
double twoPoleDb (double hz, double cutoffHz, double resonanceDb = 0.0)
{
    // Resonance in dB becomes Q as an amplitude ratio, so 0 dB is Q = 1 and 12 dB about 3.98. At
    // the cutoff w is 1 and the gain reduces to the resonance itself, 0 dB or 12 dB.
    const double q = std::pow (10.0, resonanceDb / 20.0);
    const double w = std::tan (juce::MathConstants<double>::pi * hz / rate)
                     / std::tan (juce::MathConstants<double>::pi * cutoffHz / rate);
    // An octave above the cutoff w is about 2: with Q = 1 the sum is 9 + 4 = 13, a gain of about
    // -11.1 dB. With 12 dB of resonance it is about -9.7 dB.
    return -10.0 * std::log10 ((1.0 - w * w) * (1.0 - w * w) + w * w / (q * q));
}

double hzOf (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

struct Case
{
    const char* name;
    Properties filter;
    int note, velocity;
    // Must lie within one phase of the envelope, or be short, because the level is averaged over
    // it.
    double fromSeconds, toSeconds; // the stretch measured
    double expectedDb, toleranceDb;
    double releaseAt = 0.0; // seconds; 0 holds the key
};

/** The level of the note played through the filter against the same note without it. */
double filteredDb (const Case& c)
{
    const auto levelOf = [&] (const Properties& filter)
    {
        // The long release keeps the note audible after the key goes up; without it the case that
        // lets the key go would have nothing to measure at 0.8 s. It applies to both renders and
        // so cancels out.
        Properties props { { Ids::release, 5.0 } };
        props.insert (props.end(), filter.begin(), filter.end());
        Instrument inst { layer ("notes", "Note On", { sine (c.note, 100, props) }) };
        std::vector<TimedEvent> events { { 0, noteOn (c.note, c.velocity) } };
        if (c.releaseAt > 0.0)
            events.push_back ({ (int) (c.releaseAt * rate), noteOff (c.note) });
        // Renders slightly past the end of the measured stretch, so the window stays inside the
        // buffer.
        const auto out = inst.play (events, (int) (c.toSeconds * rate) + 512);
        const int from = (int) (c.fromSeconds * rate), length = (int) ((c.toSeconds - c.fromSeconds) * rate);
        return (double) rms (out, 0, from, length);
    };
    // Both renders share note, velocity and timing, so the ratio leaves only what the filter does.
    return decibels (levelOf (c.filter) / levelOf ({}));
}

TEST (VoiceFilter, LowPassesAsTheirResponsesSayDrivenByKeyVelocityAndEnvelope)
{
    const Properties twoPole440 { { Ids::filterType, 1 }, { Ids::filterCutoff, 440.0 } };
    // Takes its first argument by value, so the shared base settings stay as they are from case to
    // case.
    const auto with = [] (Properties p, Properties more)
    {
        p.insert (p.end(), more.begin(), more.end());
        return p;
    };
    const double octaveAbove = twoPoleDb (880.0, 440.0);
    // Modulation is in cents on a 440 Hz cutoff. Tracking of 100 over 12 keys gives 1200, moving
    // the cutoff to 880 Hz, the pitch of key 81, hence 0 dB; -100 over 12 keys halves it to 220
    // Hz. Velocity 64 gives 1200 * 64 / 127, about 605 cents or 624 Hz. Half way up the attack is
    // 600 cents, a factor of sqrt (2). The one-pole case an octave above also sets a resonance and
    // still expects the plain -6.99 dB, so resonance must not act there. The unknown type allows
    // no tolerance.
    const Case cases[] = {
        { "two poles at the cutoff: 0 dB", twoPole440, 69, 127, 0.2, 0.5, 0.0, 0.1 },
        { "two poles an octave above", twoPole440, 81, 127, 0.2, 0.5, octaveAbove, 0.1 },
        { "resonance 12 dB: the peak at the cutoff", with (twoPole440, { { Ids::filterResonance, 12.0 } }), 69, 127,
          0.2, 0.5, 12.0, 0.1 },
        { "resonance 12 dB an octave above", with (twoPole440, { { Ids::filterResonance, 12.0 } }), 81, 127, 0.2, 0.5,
          twoPoleDb (880.0, 440.0, 12.0), 0.1 },
        { "one pole at the cutoff: 3 dB down",
          { { Ids::filterType, 2 }, { Ids::filterCutoff, 440.0 } },
          69,
          127,
          0.2,
          0.5,
          -3.01,
          0.15 },
        { "one pole an octave above: 6 dB an octave",
          { { Ids::filterType, 2 }, { Ids::filterCutoff, 440.0 }, { Ids::filterResonance, 12.0 } },
          81,
          127,
          0.2,
          0.5,
          -6.99,
          0.2 },
        { "key tracking a semitone a key opens it an octave over 12 keys",
          with (twoPole440, { { Ids::filterKeyTrack, 100.0 }, { Ids::filterKeyCenter, 69 } }), 81, 127, 0.2, 0.5, 0.0,
          0.1 },
        { "key tracking below the centre closes it",
          with (twoPole440, { { Ids::filterKeyTrack, -100.0 }, { Ids::filterKeyCenter, 57 } }), 69, 127, 0.2, 0.5,
          twoPoleDb (440.0, 220.0), 0.1 },
        { "velocity tracking: an octave at full velocity", with (twoPole440, { { Ids::filterVelocityTrack, 1200.0 } }),
          81, 127, 0.2, 0.5, 0.0, 0.1 },
        { "velocity tracking: in proportion below", with (twoPole440, { { Ids::filterVelocityTrack, 1200.0 } }), 81, 64,
          0.2, 0.5, twoPoleDb (880.0, 440.0 * std::pow (2.0, 64.0 / 127.0)), 0.1 },
        { "the envelope holds it an octave open",
          with (twoPole440, { { Ids::filterEnvelopeDepth, 1200.0 },
                              { Ids::filterEnvelopeHold, 0.5 },
                              { Ids::filterEnvelopeDecay, 0.1 },
                              { Ids::filterEnvelopeSustain, 0.0 } }),
          81, 127, 0.1, 0.45, 0.0, 0.1 },
        { "... then decays back to the cutoff",
          with (twoPole440, { { Ids::filterEnvelopeDepth, 1200.0 },
                              { Ids::filterEnvelopeHold, 0.5 },
                              { Ids::filterEnvelopeDecay, 0.1 },
                              { Ids::filterEnvelopeSustain, 0.0 } }),
          81, 127, 0.8, 1.0, octaveAbove, 0.1 },
        { "an attack sweeps it open: half way up, half an octave",
          with (twoPole440, { { Ids::filterEnvelopeDepth, 1200.0 }, { Ids::filterEnvelopeAttack, 2.0 } }), 81, 127,
          0.98, 1.02, twoPoleDb (880.0, 440.0 * std::sqrt (2.0)), 0.15 },
        { "the key let go releases the envelope to the cutoff",
          with (twoPole440, { { Ids::filterEnvelopeDepth, 1200.0 }, { Ids::filterEnvelopeRelease, 0.1 } }), 81, 127,
          0.8, 1.0, octaveAbove, 0.1, 0.5 },
        { "a delay keeps it at the cutoff first",
          with (twoPole440, { { Ids::filterEnvelopeDepth, 1200.0 }, { Ids::filterEnvelopeDelay, 0.5 } }), 81, 127, 0.1,
          0.4, octaveAbove, 0.1 },
        { "an unknown type is no filter",
          { { Ids::filterType, 7 }, { Ids::filterCutoff, 440.0 } },
          81,
          127,
          0.2,
          0.5,
          0.0,
          0.0 },
    };
    // Cases with the cutoff moved expect 0 dB and cases with it at rest expect this value. If the
    // two were close, a modulation that did nothing could pass.
    ASSERT_LT (octaveAbove, -10.0) << "a difference the cases can see";
    for (const auto& c : cases)
        EXPECT_NEAR (filteredDb (c), c.expectedDb, c.toleranceDb) << c.name << " (" << hzOf (c.note) << " Hz)";
}

TEST (VoiceFilter, AFilteredNoteStaysFiniteAtTheExtremes)
{
    // Cutoffs beyond Nyquist and at the floor, the most resonance, the widest sweeps.
    Instrument inst { layer ("notes", "Note On",
                             { sine (60, 100,
                                     { { Ids::filterType, 1 },
                                       { Ids::filterCutoff, 1.0e9 },
                                       { Ids::filterResonance, 1000.0 },
                                       { Ids::filterEnvelopeDepth, -1.0e9 },
                                       { Ids::filterEnvelopeDecay, 0.2 } }),
                               sine (100, 100, { { Ids::filterType, 1 }, { Ids::filterCutoff, 0.001 } }) }) };
    const auto out = inst.play ({ { 0, noteOn (60, 127) }, { 10, noteOn (100, 127) } }, 48000);
    EXPECT_TRUE (allFinite (out));
    // Guards against passing by silence, since an all-zero output would be finite too.
    EXPECT_GT (peak (out, 0, 48000), 0.0f);
}

TEST (VoiceFilter, AMonoOutputFiltersAsAStereoOne)
{
    const auto levelDb = [] (int channels, bool filtered)
    {
        Properties props { { Ids::release, 5.0 } };
        if (filtered)
            props.insert (props.end(), { { Ids::filterType, 1 }, { Ids::filterCutoff, 440.0 } });
        Instrument inst { layer ("notes", "Note On", { sine (81, 100, props) }) };
        const auto out = render (inst.synth, { { 0, noteOn (81, 127) } }, 24000, 512, channels);
        // The note is still held here, and the window from 9600 to 21600 lies past the strike.
        return decibels (rms (out, 0, 9600, 12000));
    };
    // Each channel count is compared with its own unfiltered render, so a level difference between
    // mono and stereo output does not matter.
    for (const int channels : { 1, 2 })
        EXPECT_NEAR (levelDb (channels, true) - levelDb (channels, false), twoPoleDb (880.0, 440.0), 0.1)
            << channels << " channels";
}
} // namespace
