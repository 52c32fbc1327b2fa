#include "SympatheticStrings.h"

#include "PedalReading.h"
#include "model/TuningTable.h"

namespace
{
constexpr float silentBelow = 1.0e-6f; // -120 dB: a damped string this quiet stops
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
    const TuningTable equal;
    int total = 0;
    for (int i = 0; i < numStrings; ++i)
    {
        auto& s = strings[(size_t) i];
        const int note = lowestNote + i;
        // Room for the longest period the string may be tuned to: an octave below equal temperament.
        const auto longest = (int) (2.0 * sampleRate / equal.frequency (note));
        s.length = longest + 2 + stretchSamples;
        s.offset = total;
        s.write = 0;
        total += s.length;
        setPitch (s, note, frequencyOf (note, equal, sampleRate));
        s.active = false;
        s.loudest = 0.0f;
    }

    memory.assign ((size_t) total, 0.0f);
    tuned = false;
}

double SympatheticStrings::frequencyOf (int note, const TuningTable& table, double sampleRate) noexcept
{
    auto f = table.frequency (note);
    const auto lowest = 0.5 * 440.0 * std::pow (2.0, (note - 69) / 12.0);
    while (f < lowest)
        f *= 2.0;
    while (f > 0.25 * sampleRate)
        f *= 0.5;
    return f;
}

void SympatheticStrings::setPitch (String& s, int note, double frequency) noexcept
{
    const double period = rate / frequency;
    s.whole = (int) period;
    s.fraction = (float) (period - s.whole);

    // Amplitude lost per trip round the string: 60 dB over the ring time.
    const auto lossPerPeriod = [period, this] (double seconds) { return (float) (6.907755 * period / (seconds * rate)); };
    s.undampedLoss = lossPerPeriod (undampedSeconds (note));
    s.dampedLoss = lossPerPeriod (dampedSeconds);
}

void SympatheticStrings::tune (const TuningTable& table) noexcept
{
    if (! prepared || (tuned && table.serial == tunedSerial))
        return;

    for (int i = 0; i < numStrings; ++i)
        setPitch (strings[(size_t) i], lowestNote + i, frequencyOf (lowestNote + i, table, rate));
    tuned = true;
    tunedSerial = table.serial;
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
    s.loudest = 0.0f;
}

void SympatheticStrings::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                  const DamperLifts& lifts, float level) noexcept
{
    if (! prepared || buffer.getNumChannels() == 0)
        return;

    if (! (level > 0.0f))
    {
        for (auto& s : strings)
            if (s.active)
                silence (s);
        return;
    }

    // A lifted string with nothing to drive it rings down for ever: without this its last
    // whispers would become denormals, slow on every sample.
    const juce::ScopedNoDenormals noDenormals;

    const float gain = (level < 1.0f ? level : 1.0f) * fullLevel;
    const int channels = juce::jmin (buffer.getNumChannels(), 2);

    for (int done = 0; done < numSamples; done += chunkSamples)
    {
        const int n = juce::jmin (chunkSamples, numSamples - done);
        const float* left = buffer.getReadPointer (0, startSample + done);
        const float* right = buffer.getReadPointer (channels - 1, startSample + done);
        for (int i = 0; i < n; ++i)
            input[(size_t) i] = (left[i] + right[i]) * 0.5f;
        std::fill (wet.begin(), wet.begin() + n, 0.0f);

        bool anyRinging = false;
        for (int i = 0; i < numStrings; ++i)
        {
            auto& s = strings[(size_t) i];
            const float lift = lifts[(size_t) (lowestNote + i)];
            if (! (lift > 0.0f) && ! s.active)
                continue;

            runString (s, lift > 0.0f ? (lift < 1.0f ? lift : 1.0f) : 0.0f, input.data(), wet.data(), n);
            anyRinging = anyRinging || s.active;
        }

        if (! anyRinging)
            continue;

        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::addWithMultiply (buffer.getWritePointer (ch, startSample + done), wet.data(), gain, n);
    }
}

void SympatheticStrings::runStretch (const float* __restrict ahead, const float* __restrict behind, float* __restrict written,
                                     const float* __restrict in, float* __restrict out, int count, float feedback,
                                     float aheadWeight, float behindWeight, float drive) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const float ringing = feedback * (aheadWeight * ahead[k] + behindWeight * behind[k]);
        written[k] = drive * in[k] + ringing;
        out[k] += ringing;
    }
}

void SympatheticStrings::runString (String& s, float lift, const float* in, float* out, int numSamples) noexcept
{
    // The damper's grip follows the pedal's curve: half lifted, the string rings a quarter as
    // fast down as damped.
    const float speed = PedalReading::releaseSpeedAt (lift);
    const float loss = s.undampedLoss + (s.dampedLoss - s.undampedLoss) * speed;
    const float feedback = std::exp (-loss);

    // Driven at its own pitch an undamped string rings back at the input's level.
    const float drive = lift * (1.0f - std::exp (-s.undampedLoss));

    float* line = memory.data() + s.offset;
    const int length = s.length;
    int write = s.write;
    // The sample `whole` ago, and the one before it: the delay is their blend.
    int read = write - s.whole;
    if (read < 0)
        read += length;
    const float f = s.fraction, g = 1.0f - f;

    for (int i = 0; i < numSamples;)
    {
        if (read == 0)
        {
            // The one sample whose earlier neighbour sits at the line's other end.
            const float ringing = feedback * (g * line[0] + f * line[length - 1]);
            line[write] = drive * in[i] + ringing;
            out[i] += ringing;
            ++i;
            read = 1;
            if (++write == length)
                write = 0;
            continue;
        }

        const int count = std::min ({ numSamples - i, stretchSamples, length - write, length - read });
        runStretch (line + read, line + read - 1, line + write, in + i, out + i, count, feedback, g, f, drive);
        i += count;
        read += count;
        write += count;
        if (read == length)
            read = 0;
        if (write == length)
            write = 0;
    }

    s.write = write;

    if (lift > 0.0f)
    {
        s.active = true;
        return;
    }

    // Damped: stop once quiet, judged on its last trip round the string and a stretch more.
    float loudest = 0.0f;
    const int span = std::min (length, s.whole + 2 + stretchSamples);
    for (int k = 0, at = write; k < span; ++k)
    {
        at = at == 0 ? length - 1 : at - 1;
        loudest = std::max (loudest, std::abs (line[at]));
    }
    s.loudest = loudest;
    s.active = loudest >= silentBelow;
    if (! s.active)
        silence (s);
}
