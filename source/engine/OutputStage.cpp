/*
 * Scales a stretch of an audio buffer by the output volume setting, gliding in decibels to each
 * new value; the ramp lives in the object, so it carries on from one block to the next.
 */
#include "OutputStage.h"

#include "model/InstrumentSettings.h"

OutputStage::OutputStage (const InstrumentSettings& instrumentSettings) : settings (instrumentSettings)
{
    // The ramp starts at 0 dB, so any other setting is glided to over the first blocks.
    gain.reset (rampSamples);
    gain.setCurrentAndTargetValue (0.0f);
}

void OutputStage::applyLevel (juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    // The cached setting is always a number; restored state can still hold any, so never amplify
    // without bound.
    const auto target = juce::jmin (settings.outputVolume.get(), 24.0f);

    if (! (target == gain.getTargetValue()))
        gain.setTargetValue (target);

    const bool cleared = buffer.hasBeenCleared();
    const int numChannels = buffer.getNumChannels();

    if (! gain.isSmoothing())
    {
        const auto factor = InstrumentSettings::decibelsToGain (gain.getCurrentValue());

        if (cleared || (factor == 1.0f))
            return;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            // Zero times an infinity or NaN is NaN, so silence is written, not multiplied.
            if (factor == 0.0f)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, startSample), numSamples);
            else
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch, startSample), factor, numSamples);
        }

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Drawn once per frame, even for cleared buffers, so channels share one factor and the
        // ramp keeps time through silence.
        const auto factor = InstrumentSettings::decibelsToGain (gain.getNextValue());

        if (cleared || (factor == 1.0f))
            continue;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* sample = buffer.getWritePointer (ch, startSample + i);
            *sample = factor == 0.0f ? 0.0f : *sample * factor;
        }
    }
}
