/*
 * Synthesises a small piano and hands it to the set writer. Two generators, one for pitched
 * strings and one for filtered noise, return stereo buffers with the same peak. writeDemoSet
 * appends each buffer to one monolith, wraps the range it gets back in a sampler node, and groups
 * the nodes into layers by what triggers them. A single random generator runs through all of it,
 * so the order of the calls is part of the result: an added, removed or moved draw changes the
 * sound of everything generated after it.
 */
#include "DemoPiano.h"

#include "SetPlacement.h"

namespace kit
{
namespace
{
constexpr double rate = 44100.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Equal temperament around note 69 at 440 Hz: 21 gives 27.5 Hz and 105 gives 3520 Hz.
double midiToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

juce::AudioBuffer<float> silence (double seconds)
{
    // The buffer's constructor leaves its samples uninitialised, and stringTone adds into them, so
    // the clear is required.
    juce::AudioBuffer<float> b (2, (int) (seconds * rate));
    b.clear();
    return b;
}

/** A struck string: stretched partials whose levels fall from the strike to a steady floor by
    about 0.3 s, so the tail can loop while the point's envelope carries the long decay. Louder
    strikes are brighter. */
juce::AudioBuffer<float> stringTone (int note, int velocity, double seconds, juce::Random& random)
{
    auto out = silence (seconds);
    const double f0 = midiToHz (note);
    // Partials are stretched more towards the treble: the factor doubles every 24 semitones, from
    // 0.00008 at note 21 to 0.00032 at note 69.
    const double inharmonicity = 0.00008 * std::pow (2.0, (note - 21) / 24.0);
    // Divides the roll-off exponent below. Velocity 50 gives about 1.07 and 110 about 1.64, so the
    // second partial has a level of about 0.24 for the soft strike and 0.39 for the hard one.
    const double brightness = 0.6 + 1.2 * velocity / 127.0;

    for (int n = 1; n <= 40; ++n)
    {
        // Frequencies rise with n, so the first one past the limit ends the series. Note 105 keeps
        // two partials (3520 Hz and about 7050 Hz), while note 21 uses all 40 and ends below 1200
        // Hz.
        const double f = n * f0 * std::sqrt (1.0 + inharmonicity * n * n);
        if (f > 9000.0)
            break;

        const double level = std::pow ((double) n, -2.2 / brightness);
        // High partials settle faster and lower: the time constant is 0.33 s for the first and
        // under 0.09 s for the 40th, and the floor is 0.45 for the first and 0.225 for the fourth.
        const double strikeDecay = 0.08 + 0.25 / n;
        const double floorLevel = 0.45 / std::sqrt ((double) n);
        const double phaseL = random.nextDouble() * twoPi;
        // The right channel trails the left by at most 0.3 radians, which gives some width while
        // the channels stay closely in phase.
        const double phaseR = phaseL + 0.3 * random.nextDouble();
        const double beat = 1.0 + 0.0004 * (random.nextDouble() - 0.5); // a second string, slightly detuned

        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            const double t = i / rate;
            const double env = level * (floorLevel + (1.0 - floorLevel) * std::exp (-t / strikeDecay));
            const double w = twoPi * f * t;
            out.getWritePointer (0)[i] += (float) (env * 0.5 * (std::sin (w + phaseL) + std::sin (w * beat + phaseL)));
            out.getWritePointer (1)[i] += (float) (env * 0.5 * (std::sin (w + phaseR) + std::sin (w * beat + phaseR)));
        }
    }

    // A 2 ms onset so the first frame is not a step.
    const int onset = (int) (0.002 * rate);
    for (int ch = 0; ch < 2; ++ch)
        out.applyGainRamp (ch, 0, onset, 0.0f, 1.0f);

    // The peak is taken over both channels, so their balance is kept. Soft and hard strikes end at
    // the same 0.2 peak and differ here in timbre only; the lower bound avoids dividing by zero.
    out.applyGain (0.2f / juce::jmax (0.001f, out.getMagnitude (0, out.getNumSamples())));
    return out;
}

/** Filtered noise with an exponential decay: hammer knocks, damper thumps and pedal mechanics. */
juce::AudioBuffer<float> thump (double seconds, double decay, double lowpass, double toneHz, juce::Random& random)
{
    auto out = silence (seconds);
    // Coefficient of a one-pole low-pass: the closer to 1, the duller the noise. A cutoff of 900
    // Hz gives about 0.88.
    const double a = std::exp (-twoPi * lowpass / rate);
    double stateL = 0.0, stateR = 0.0;

    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const double env = std::exp (-t / decay) * juce::jmin (1.0, t / 0.001);
        // Left and right take separate draws, so their noise is uncorrelated, while the tone below
        // is the same in both.
        stateL = a * stateL + (1.0 - a) * (random.nextDouble() * 2.0 - 1.0);
        stateR = a * stateR + (1.0 - a) * (random.nextDouble() * 2.0 - 1.0);
        const double tone = toneHz > 0.0 ? 0.5 * std::sin (twoPi * toneHz * t) : 0.0;
        out.getWritePointer (0)[i] = (float) (env * (stateL * 3.0 + tone));
        out.getWritePointer (1)[i] = (float) (env * (stateR * 3.0 + tone));
    }

    out.applyGain (0.2f / juce::jmax (0.001f, out.getMagnitude (0, out.getNumSamples())));
    return out;
}

/** Steady soft noise for the "noise" layer's loop. */
juce::AudioBuffer<float> breath (double seconds, juce::Random& random)
{
    // With so long a decay the envelope stays practically at 1, which leaves level noise that can
    // loop.
    auto out = thump (seconds, 1.0e9, 2500.0, 0.0, random);
    // The 20 ms fade is over well before the loop start of 0.1 that writeDemoSet sets for this
    // sound.
    const int fade = (int) (0.02 * rate);
    for (int ch = 0; ch < 2; ++ch)
        out.applyGainRamp (ch, 0, fade, 0.0f, 1.0f);
    return out;
}
} // namespace

bool writeDemoSet (const juce::File& folder, juce::uint32 seed, juce::String& error, bool replace)
{
    // Refused before the synthesis, and again before anything moves in.
    if (error = whyTargetsBlocked (folder, demoBaseName, replace); error.isNotEmpty())
        return false;

    // Draws are made in separate statements on purpose of order: two generator calls as arguments
    // of one function could run in either order, and the same seed could then give different
    // audio.
    juce::Random random ((juce::int64) seed);
    MonolithBuilder monolith (2, rate);

    // Notes: a root every six semitones, two strike strengths, looped tails.
    constexpr double noteSeconds = 1.2;
    std::vector<juce::ValueTree> noteSounds;
    // Roots run 21, 27, ... 105, so 15 roots with two strikes each give 30 recordings.
    for (int root = 21; root <= 105; root += 6)
    {
        for (const int velocity : { 50, 110 })
        {
            const auto range = monolith.append (stringTone (root, velocity, noteSeconds, random));
            // Bass notes ring longer: 9 at root 21, 5.75 at root 63 and 2.5 at root 105.
            const double decay = juce::jmap ((double) root, 21.0, 105.0, 9.0, 2.5);
            // The loop has to lie inside the recording: it ends at 1.1 of the 1.2 s. Since the
            // looped tail does not fade by itself, the decay to a sustain of zero is what ends a
            // held note.
            noteSounds.push_back (monolithSampler (range, rate, root, velocity,
                                                   { { Ids::gain, 6.0 },
                                                     { Ids::decay, decay },
                                                     { Ids::sustain, 0.0 },
                                                     { Ids::release, 0.35 },
                                                     { Ids::loopStart, 0.6 },
                                                     { Ids::loopEnd, 1.1 },
                                                     { Ids::loopCrossfadeSeconds, 0.04 },
                                                     { Ids::loopMode, 1 } }));
        }
    }

    // Hammers: three knocks played in turn from one multi point, repitched with the key.
    std::vector<juce::ValueTree> knocks;
    for (int i = 0; i < 3; ++i)
    {
        // Each knock is a little longer and brighter than the one before: decays of 12, 15 and 18
        // ms, cutoffs of 3000, 3700 and 4400 Hz.
        const auto range = monolith.append (thump (0.09, 0.012 + 0.003 * i, 3000.0 + 700.0 * i, 0.0, random));
        knocks.push_back (monolithSampler (range, rate, 64, 100, { { Ids::release, 0.05 } }));
    }
    const auto hammers = multiNode (64, 100, 1, knocks, { { Ids::gain, 1.5 } });

    const auto noiseRange = monolith.append (breath (0.5, random));
    const auto noise = monolithSampler (noiseRange, rate, 60, 100,
                                        { { Ids::shouldRepitch, false },
                                          { Ids::shouldUseVelocity, true },
                                          { Ids::gain, 0.3 },
                                          { Ids::decay, 2.0 },
                                          { Ids::sustain, 0.0 },
                                          { Ids::release, 0.2 },
                                          { Ids::loopStart, 0.1 },
                                          { Ids::loopEnd, 0.45 },
                                          { Ids::loopCrossfadeSeconds, 0.04 },
                                          { Ids::loopMode, 1 } });

    // Release sounds: damper thumps in three registers, softer the longer a key was held.
    std::vector<juce::ValueTree> dampers;
    for (const int root : { 36, 60, 84 })
    {
        // The tone under the noise lies an octave below the root, for example about 131 Hz for
        // root 60.
        const auto range = monolith.append (thump (0.25, 0.05, 900.0, midiToHz (root) * 0.5, random));
        dampers.push_back (monolithSampler (range, rate, root, 100,
                                            { { Ids::gain, 1.5 }, { Ids::maxNoteOnLength, 4.0 }, { Ids::release, 0.25 },
                                              { Ids::shouldRepitch, false } }));
    }

    const auto pedalOn = monolithSampler (monolith.append (thump (0.35, 0.08, 600.0, 70.0, random)), rate, 60, 100,
                                          { { Ids::gain, 1.0 }, { Ids::shouldRepitch, false }, { Ids::shouldUseVelocity, false } });
    const auto pedalOff = monolithSampler (monolith.append (thump (0.3, 0.06, 800.0, 90.0, random)), rate, 60, 100,
                                           { { Ids::gain, 0.8 }, { Ids::shouldRepitch, false }, { Ids::shouldUseVelocity, false } });

    const auto root = mappingNode ({ layerNode ("notes", "Note On", noteSounds, { { Ids::col, "ff7fa6c9" } }),
                                     layerNode ("hammers", "Note On", { hammers }, { { Ids::col, "ffda8261" } }),
                                     layerNode ("noise", "Note On", { noise }, { { Ids::col, "ff9aa57a" } }),
                                     layerNode ("release", "Note Off", dampers, { { Ids::col, "ffb48ead" } }),
                                     layerNode ("pedal on", "Sustain On", { pedalOn }, { { Ids::col, "ffd0c48a" } }),
                                     layerNode ("pedal off", "Sustain Off", { pedalOff }, { { Ids::col, "ffc9a27f" } }) },
                                   { { Ids::name, "Demo Piano" } });

    // The nodes refer to ranges in the monolith, so every append must be done by now.
    return writeSampleSet (folder, demoBaseName, root, monolith, error, 16, replace);
}
} // namespace kit
