#include "support/SamplerRig.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// A constant recording: the output is the level chain itself.
juce::AudioBuffer<float> constantLevel (float value)
{
    juce::AudioBuffer<float> out (1, 48000);
    juce::FloatVectorOperations::fill (out.getWritePointer (0), value, out.getNumSamples());
    return out;
}

TEST (SampleLevelChain, LayerGainTimesLevelTimesPointGainTimesNormalisingGain)
{
    struct Case
    {
        float layerGain, levelFactor, pointGain;
    };
    const Case cases[] = {
        { 1.0f, 1.0f, 1.0f }, { 0.5f, 1.0f, 1.0f }, { 1.0f, 0.25f, 1.0f }, { 1.0f, 1.0f, 0.8f }, { 0.5f, 0.25f, 0.8f }
    };

    for (const auto& c : cases)
    {
        SamplerRig rig (constantLevel (0.25f), 48000, 48000, 60, { { Ids::gain, c.pointGain } });
        auto& layer = *rig.synth.layers[0];
        layer.state.setProperty (Ids::gain, c.layerGain, nullptr);
        layer.setLevel (c.levelFactor);

        rig.start (60);
        const auto out = rig.play ({}, 4800);
        // Normalised to 0.01 (the recording's RMS is its level).
        EXPECT_NEAR (out.getSample (0, 2000), 0.01f * c.layerGain * c.levelFactor * c.pointGain, 1e-6f)
            << c.layerGain << " x " << c.levelFactor << " x " << c.pointGain;
    }
}

TEST (SampleLevelChain, EveryLevelReachesASoundingNote)
{
    struct Case
    {
        const char* what;
        std::function<void (SamplerRig&)> change; // halves the level
    };
    const Case cases[] = {
        { "layer level", [] (SamplerRig& rig) { rig.synth.layers[0]->setLevel (0.5f); } },
        { "layer gain", [] (SamplerRig& rig) { rig.synth.layers[0]->state.setProperty (Ids::gain, 0.5f, nullptr); } },
        { "point gain",
          [] (SamplerRig& rig) { rig.synth.layers[0]->points[0]->state.setProperty (Ids::gain, 0.5f, nullptr); } },
    };

    for (const auto& c : cases)
    {
        SamplerRig rig (constantLevel (0.25f), 48000, 48000, 60);
        rig.start (60);
        EXPECT_FLOAT_EQ (rig.play ({}, 4800).getSample (0, 4000), 0.01f) << c.what;

        // The note glides to its new level over its gain's smoothing, well inside 2000 samples.
        c.change (rig);
        EXPECT_NEAR (rig.play ({}, 4800).getSample (0, 3000), 0.005f, 1e-6f) << c.what;
    }
}

TEST (SampleLevelChain, FadesInOverTheFirstSamples)
{
    SamplerRig rig (constantLevel (0.5f), 48000, 48000, 60);
    rig.start (60);
    const auto out = rig.play ({}, 4800);

    // Each sample closes 1 % of the remaining gap: half way after 69 samples, full after about 690.
    EXPECT_NEAR (out.getSample (0, 0), 0.01f * 0.01f, 1e-6f);
    EXPECT_NEAR (out.getSample (0, 68), 0.01f * (1.0f - std::pow (0.99f, 69.0f)), 1e-6f);
    EXPECT_LT (out.getSample (0, 600), 0.01f);
    EXPECT_FLOAT_EQ (out.getSample (0, 700), 0.01f);
}
} // namespace
