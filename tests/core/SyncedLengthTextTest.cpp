/*
 * Checks the text form of the synced reverse length in both directions. Under each of five mode
 * values, the powers of two from 1/16 (n = -4) to 16 must survive getText and getValueForText, and
 * text that is no length must read as 0.
 */
#include "core/ParameterLayout.h"
#include "plugin/Sampler1AudioProcessor.h"
#include "support/ConfigSandbox.h"

#include <gtest/gtest.h>

namespace
{
TEST (SyncedLengthText, EveryShownTextReadsBackToItsValueInEveryReverseMode)
{
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    Sampler1AudioProcessor p;
    auto* length = p.parameters.getParameter ("reversesamplelengthbpm");
    auto* mode = p.parameters.getParameter ("reversesamplers");

    for (int m = 0; m <= 4; ++m)
    {
        mode->setValueNotifyingHost (mode->convertTo0to1 ((float) m));
        for (int n = -4; n <= 4; ++n)
        {
            const auto value = std::ldexp (1.0f, n);
            const auto text = length->getText (length->convertTo0to1 (value), 16);
            EXPECT_FLOAT_EQ (length->convertFrom0to1 (length->getValueForText (text)), value) << "mode " << m << ", text " << text;
        }
    }
}

TEST (SyncedLengthText, TextThatIsNoLengthReadsAsTheShortest)
{
    for (const auto* text : { "nan", "inf", "-1", "1/0", "abc", "" })
        EXPECT_EQ (SyncedLength::fromText (text), 0.0f) << text;
    // Surrounding spaces and the trailing letter leave the value alone: 1/8 is still 0.125.
    EXPECT_FLOAT_EQ (SyncedLength::fromText (" 1/8t "), 0.125f);
    EXPECT_EQ (SyncedLength::toText (std::numeric_limits<float>::quiet_NaN(), 0), "1/16");
}
} // namespace
