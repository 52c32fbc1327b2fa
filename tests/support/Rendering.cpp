/*
 * Renders a synthesizer offline into one buffer and measures the result. render() feeds timed
 * events block by block, and the other functions read finished buffers without changing them. They
 * report pitch, level, the strength of a single tone, and how far two renders differ.
 */
#include "Rendering.h"

juce::AudioBuffer<float> render (PointSynthesizer& synth, const std::vector<TimedEvent>& events, int numSamples,
                                 int blockSize, int numChannels)
{
    juce::AudioBuffer<float> out (numChannels, numSamples);
    out.clear();

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int count = juce::jmin (blockSize, numSamples - start);
        midi.clear();

        // Event times become offsets within the block. With blocks of 512, an event at sample 700
        // goes into the second block at offset 188.
        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + count)
                midi.addEvent (e.message, e.sample - start);

        // The last block may be shorter. The final argument keeps the memory already allocated
        // instead of reallocating it.
        block.setSize (numChannels, count, false, false, true);
        block.clear();
        synth.renderNextBlock (block, midi, 0, count);

        for (int ch = 0; ch < numChannels; ++ch)
            out.copyFrom (ch, start, block, ch, 0, count);
    }

    return out;
}

double measureFrequency (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double sampleRate)
{
    const float* x = buffer.getReadPointer (channel);
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (int i = start + 1; i < start + length; ++i)
    {
        if (x[i - 1] <= 0.0f && x[i] > 0.0f)
        {
            // Places the crossing on the straight line between the two samples: -0.25 followed by
            // 0.75 crosses 0.25 of a sample after the first.
            const double t = (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }

    // The first crossing is not counted, so `crossings` is the number of whole periods between
    // first and last. Four periods over 400 samples at 44100 Hz give 441 Hz. Fewer than two
    // crossings give 0.
    return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
}

float peak (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    float m = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        m = juce::jmax (m, buffer.getMagnitude (ch, start, length));
    return m;
}

float rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    return buffer.getRMSLevel (channel, start, length);
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;
    for (int ch = 0; ch < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++ch)
        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return worst;
}

double toneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double hz, double sampleRate)
{
    const float* x = buffer.getReadPointer (channel);
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (int i = 0; i < length; ++i)
    {
        // The window divides by length - 1, so length must be at least 2.
        const double w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (length - 1));
        const double phase = juce::MathConstants<double>::twoPi * hz * i / sampleRate;
        re += w * x[start + i] * std::cos (phase);
        im -= w * x[start + i] * std::sin (phase);
        windowSum += w;
    }
    // A real sine splits evenly between positive and negative frequency, hence the factor 2.
    // Dividing by the window's sum undoes its attenuation.
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

double decibels (double amplitude)
{
    return amplitude > 0.0 ? 20.0 * std::log10 (amplitude) : -200.0;
}
