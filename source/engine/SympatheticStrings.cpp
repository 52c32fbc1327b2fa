#include "SympatheticStrings.h"

#include "PedalReading.h"

#include <cmath>

namespace
{
constexpr float silentBelow = 1.0e-6f; // -120 dB: a damped string this quiet stops
constexpr double nepersPer60Decibels = 6.907755;

double equalTemperament (int note)
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}
} // namespace

double SympatheticStrings::undampedSeconds (int note) noexcept
{
    return 10.0 * std::pow (2.0, -(note - lowestNote) / 24.0);
}

void SympatheticStrings::prepare (double sampleRate)
{
    prepared = sampleRate > 0.0;
    if (! prepared)
        return;

    rate = sampleRate;
    glideSamples = juce::jmax (1, (int) std::lround (levelGlideSeconds * sampleRate));
    currentLevel = targetLevel = levelStep = 0.0f;
    anyOwn = false;

    int total = 0;
    for (int i = 0; i < numStrings; ++i)
    {
        auto& s = strings[(size_t) i];
        const int note = lowestNote + i;
        s.lowestHz = equalTemperament (note) * lowestTuningRatio;
        s.length = (int) std::ceil (sampleRate / s.lowestHz) + 4 + stretchSamples;
        s.offset = total;
        s.write = 0;
        s.hz = 0.0;
        s.active = s.ownSignal = false;
        total += s.length;
        place (note, 0.5f);
    }

    memory.assign ((size_t) total, 0.0f);
    own.assign ((size_t) numStrings * chunkSamples, 0.0f);

    for (int note = lowestNote; note <= highestNote; ++note)
        tune (note, equalTemperament (note));
}

void SympatheticStrings::tune (int note, double hz) noexcept
{
    if (! prepared || note < lowestNote || note > highestNote)
        return;

    auto& s = strings[(size_t) (note - lowestNote)];
    if (hz == s.hz)
        return;
    s.hz = hz;

    // One sample of the period is the low-pass's (its middle tap), the rest the line's.
    const double shortest = 5.0, longest = (double) (s.length - 4 - stretchSamples);
    // A pitch outside the line's room (a scale far from the keys' own) rings an octave nearer,
    // where the string still meets the note's partials.
    double folded = std::isfinite (hz) && hz > 0.0 ? rate / hz : longest;
    for (int i = 0; i < 16 && folded > longest; ++i)
        folded *= 0.5;
    for (int i = 0; i < 16 && folded < shortest; ++i)
        folded *= 2.0;
    const double period = juce::jlimit (shortest, longest, folded);
    const double delay = period - 1.0;
    s.whole = (int) delay;
    const double f = delay - s.whole, g = 1.0 - f;

    const auto lossPerPeriod = [period, this] (double seconds)
    { return nepersPer60Decibels * period / (seconds * rate); };
    const double undamped = lossPerPeriod (undampedSeconds (note));
    s.undampedLoss = (float) undamped;
    s.dampedLoss = (float) lossPerPeriod (dampedSeconds);

    // The fractional delay and the low-pass both take some of the fundamental each trip: the
    // loop's own loss is what is left of the ring time's, and the low-pass is no steeper than
    // leaves the fundamental most of its ring. Above the fundamental both take more, and more the
    // higher: the upper partials die sooner.
    const double w = juce::MathConstants<double>::twoPi / period;
    const double interpolated = std::sqrt (g * g + f * f + 2.0 * g * f * std::cos (w));
    const double interpolationLoss = -std::log (interpolated);
    const double budget = fundamentalShare * undamped - interpolationLoss;
    const double slope = 2.0 * (1.0 - std::cos (w)); // what c takes at the fundamental: 1 - c * slope
    // A partial at f loses c (2 pi f / rate)² a trip, a trip lasting one period.
    const double atReference = juce::MathConstants<double>::twoPi * 1000.0 / rate;
    double c = juce::jmin (lowPassAtMost, lossAt1kHz * period / (rate * atReference * atReference));
    if (-std::log (1.0 - c * slope) > budget)
        c = budget > 0.0 ? (1.0 - std::exp (-budget)) / slope : 0.0;
    c = juce::jlimit (0.0, lowPassAtMost, c);
    s.filterLoss = (float) (interpolationLoss - std::log (1.0 - c * slope));

    s.lift = -1.0f; // the loop's loss is worked out again at the next run
    s.taps = { (float) (g * c), (float) (g * (1.0 - 2.0 * c) + f * c), (float) (g * c + f * (1.0 - 2.0 * c)),
               (float) (f * c) };
}

void SympatheticStrings::place (int note, float rightShare) noexcept
{
    if (note < lowestNote || note > highestNote)
        return;

    auto& s = strings[(size_t) (note - lowestNote)];
    const float share = rightShare >= 0.0f ? (rightShare <= 1.0f ? rightShare : 1.0f) : 0.5f; // NaN: centre
    if (share == s.rightShare)
        return;

    s.rightShare = share;
    s.leftGain = std::sqrt (2.0f * (1.0f - share));
    s.rightGain = std::sqrt (2.0f * share);
}

int SympatheticStrings::activeStrings() const noexcept
{
    int count = 0;
    for (const auto& s : strings)
        count += s.active ? 1 : 0;
    return count;
}

void SympatheticStrings::silence (String& s) noexcept
{
    std::fill (memory.begin() + s.offset, memory.begin() + s.offset + s.length, 0.0f);
    s.active = false;
}

bool SympatheticStrings::isEngaged (float level) const noexcept
{
    return prepared && (level > 0.0f || currentLevel > 0.0f || targetLevel > 0.0f);
}

void SympatheticStrings::beginNote (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const int channels = buffer.getNumChannels();
    if (channels == 0 || numSamples > chunkSamples)
        return;

    std::copy_n (buffer.getReadPointer (0, startSample), numSamples, beforeLeft.begin());
    std::copy_n (buffer.getReadPointer (channels > 1 ? 1 : 0, startSample), numSamples, beforeRight.begin());
}

void SympatheticStrings::endNote (int note, const juce::AudioBuffer<float>& buffer, int startSample,
                                  int numSamples) noexcept
{
    const int channels = buffer.getNumChannels();
    if (! prepared || channels == 0 || numSamples > chunkSamples || note < lowestNote || note > highestNote)
        return;

    const auto index = (size_t) (note - lowestNote);
    auto& s = strings[index];
    float* mine = own.data() + index * chunkSamples;
    const float* left = buffer.getReadPointer (0, startSample);
    const float* right = buffer.getReadPointer (channels > 1 ? 1 : 0, startSample);

    // What the voice added, as the strings hear the output (the middle of the two channels).
    if (! s.ownSignal)
        std::fill_n (mine, numSamples, 0.0f);
    for (int i = 0; i < numSamples; ++i)
        mine[i] += ((left[i] - beforeLeft[(size_t) i]) + (right[i] - beforeRight[(size_t) i])) * 0.5f;

    s.ownSignal = anyOwn = true;
}

void SympatheticStrings::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                  const DamperLifts& lifts, float level) noexcept
{
    if (! prepared || buffer.getNumChannels() == 0)
        return;

    const float wanted = level > 0.0f ? (level < 1.0f ? level : 1.0f) : 0.0f; // NaN: off
    if (wanted != targetLevel)
    {
        targetLevel = wanted;
        levelStep = (targetLevel - currentLevel) / (float) glideSamples;
    }

    if (! (currentLevel > 0.0f) && ! (targetLevel > 0.0f))
    {
        for (auto& s : strings)
        {
            if (s.active)
                silence (s);
            s.ownSignal = false;
        }
        anyOwn = false;
        return;
    }

    // A lifted string with nothing to drive it rings down for ever: without this its last
    // whispers would become denormals, slow on every sample.
    const juce::ScopedNoDenormals noDenormals;

    const int channels = juce::jmin (buffer.getNumChannels(), 2);

    for (int done = 0; done < numSamples; done += chunkSamples)
    {
        const int n = juce::jmin (chunkSamples, numSamples - done);
        const float* left = buffer.getReadPointer (0, startSample + done);
        const float* right = buffer.getReadPointer (channels - 1, startSample + done);
        for (int i = 0; i < n; ++i)
            input[(size_t) i] = (left[i] + right[i]) * 0.5f;
        std::fill_n (wetLeft.begin(), n, 0.0f);
        std::fill_n (wetRight.begin(), n, 0.0f);

        // With nothing coming in, a lifted string that has rung out stops costing time.
        float loudestInput = 0.0f;
        for (int i = 0; i < n; ++i)
            loudestInput = std::max (loudestInput, std::abs (input[(size_t) i]));
        const bool driven = loudestInput >= silentBelow;

        bool anyRinging = false;
        for (int i = 0; i < numStrings; ++i)
        {
            auto& s = strings[(size_t) i];
            const float lift = lifts[(size_t) (lowestNote + i)];
            const bool ownApplies = s.ownSignal && done == 0;
            s.ownSignal = false;
            if (! s.active && (! (lift > 0.0f) || ! driven))
                continue;

            const float* excitedBy = input.data();
            if (ownApplies && lift > 0.0f)
            {
                const float* mine = own.data() + (size_t) i * chunkSamples;
                for (int k = 0; k < n; ++k)
                    excitation[(size_t) k] = input[(size_t) k] - mine[k];
                excitedBy = excitation.data();
            }

            runString (s, lift > 0.0f ? (lift < 1.0f ? lift : 1.0f) : 0.0f, driven, excitedBy, wetLeft.data(),
                       wetRight.data(), n);
            anyRinging = anyRinging || s.active;
        }
        anyOwn = false;

        // The level glides sample by sample toward what was asked.
        for (int i = 0; i < n; ++i)
        {
            if (currentLevel != targetLevel)
            {
                currentLevel += levelStep;
                if ((levelStep > 0.0f && currentLevel > targetLevel) || (levelStep < 0.0f && currentLevel < targetLevel)
                    || levelStep == 0.0f)
                    currentLevel = targetLevel;
            }
            levels[(size_t) i] = currentLevel * fullLevel;
        }

        if (anyRinging)
        {
            auto* outLeft = buffer.getWritePointer (0, startSample + done);
            if (channels == 1)
            {
                for (int i = 0; i < n; ++i)
                    outLeft[i] += (wetLeft[(size_t) i] + wetRight[(size_t) i]) * 0.5f * levels[(size_t) i];
            }
            else
            {
                auto* outRight = buffer.getWritePointer (1, startSample + done);
                for (int i = 0; i < n; ++i)
                {
                    outLeft[i] += wetLeft[(size_t) i] * levels[(size_t) i];
                    outRight[i] += wetRight[(size_t) i] * levels[(size_t) i];
                }
            }
        }

        if (! (currentLevel > 0.0f) && ! (targetLevel > 0.0f))
        {
            for (auto& s : strings)
                if (s.active)
                    silence (s);
            return;
        }
    }
}

void SympatheticStrings::runStretch (const float* __restrict ahead, float* __restrict written,
                                     const float* __restrict in, float* __restrict left, float* __restrict right,
                                     int count, const std::array<float, 4>& taps, float feedback, float drive,
                                     float leftGain, float rightGain) noexcept
{
    const float t0 = taps[0] * feedback, t1 = taps[1] * feedback, t2 = taps[2] * feedback, t3 = taps[3] * feedback;
    for (int k = 0; k < count; ++k)
    {
        const float ring = t0 * ahead[k] + t1 * ahead[k - 1] + t2 * ahead[k - 2] + t3 * ahead[k - 3];
        written[k] = drive * in[k] + ring;
        left[k] += leftGain * ring;
        right[k] += rightGain * ring;
    }
}

void SympatheticStrings::runString (String& s, float lift, bool driven, const float* in, float* left, float* right,
                                    int numSamples) noexcept
{
    if (lift != s.lift)
    {
        // The damper's grip follows the pedal's curve: half lifted, the string rings a quarter as
        // fast down as damped.
        const float speed = PedalReading::releaseSpeedAt (lift);
        const float loss = s.undampedLoss + (s.dampedLoss - s.undampedLoss) * speed;
        // Never lossless: the loop keeps at least a share of its loss for itself.
        const float own = juce::jmax (loss - s.filterLoss, (1.0f - (float) fundamentalShare) * loss);
        s.feedback = std::exp (-own);

        // Driven at its own pitch an undamped string rings back at the input's level.
        s.drive = lift * (1.0f - std::exp (-s.undampedLoss));
        s.lift = lift;
    }
    const float feedback = s.feedback, drive = s.drive;

    float* line = memory.data() + s.offset;
    const int length = s.length, whole = s.whole;
    int write = s.write;
    // The sample `whole` ago and the three before it: the fractional delay and the low-pass.
    int read = write - whole;
    if (read < 0)
        read += length;
    const auto& taps = s.taps;

    for (int i = 0; i < numSamples;)
    {
        if (read < 3)
        {
            // A sample whose earlier neighbours sit at the line's other end.
            float sum = 0.0f;
            for (int t = 0; t < 4; ++t)
            {
                const int at = read - t;
                sum += taps[(size_t) t] * line[at < 0 ? at + length : at];
            }
            const float ring = feedback * sum;
            line[write] = drive * in[i] + ring;
            left[i] += s.leftGain * ring;
            right[i] += s.rightGain * ring;
            ++i;
            ++read;
            if (++write == length)
                write = 0;
            continue;
        }

        const int count = std::min ({ numSamples - i, stretchSamples, whole, length - write, length - read });
        runStretch (line + read, line + write, in + i, left + i, right + i, count, taps, feedback, drive, s.leftGain,
                    s.rightGain);
        i += count;
        read += count;
        write += count;
        if (read == length)
            read = 0;
        if (write == length)
            write = 0;
    }

    s.write = write;

    if (lift > 0.0f && driven)
    {
        s.active = true;
        return;
    }

    // Damped, or lifted with nothing driving it: stop once quiet, judged on what it holds (the
    // last trip round the string).
    float loudest = 0.0f;
    for (int k = 1; k <= whole + 4; ++k)
    {
        const int at = write - k;
        loudest = std::max (loudest, std::abs (line[at < 0 ? at + length : at]));
    }
    s.active = loudest >= silentBelow;
    if (! s.active)
        silence (s);
}
