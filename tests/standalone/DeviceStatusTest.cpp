/*
 * Runs combinations of audio output and MIDI inputs through DeviceStatus::describe, checking its
 * problem flag and the phrases its text must hold or leave out, then tries isPassThrough on two
 * port names.
 */
#include "standalone/DeviceStatus.h"

#include <gtest/gtest.h>

namespace
{
TEST (DeviceStatus, SaysWhatIsMissingAndWhatToDo)
{
    struct Case
    {
        const char* output;
        juce::StringArray inputs;
        // One missing half is enough: an output without a keyboard and a keyboard without an
        // output both expect true.
        bool problem;
        std::vector<const char*> says;
        std::vector<const char*> saysNot;
    };
    const Case cases[] = {
        { "", {}, true, { "No audio output", "Options", "No MIDI keyboard", "keys below" }, {} },
        { "", { "Digital Piano" }, true, { "No audio output", "Options" }, { "MIDI" } },
        { "Built-in Output", {}, true, { "No MIDI keyboard", "A to K" }, { "audio output" } },
        { "Built-in Output",
          { "Digital Piano", "Pads" },
          false,
          { "Built-in Output", "Digital Piano, Pads" },
          { "No " } },
    };

    for (const auto& c : cases)
    {
        const auto status = DeviceStatus::describe (c.output, c.inputs);
        EXPECT_EQ (status.problem, c.problem) << status.text;
        for (const auto* text : c.says)
            EXPECT_TRUE (status.text.contains (text)) << status.text << " / " << text;
        // The match is case-sensitive, so "No " in the last row rules out both "No audio output"
        // and "No MIDI keyboard".
        for (const auto* text : c.saysNot)
            EXPECT_FALSE (status.text.contains (text)) << status.text << " / " << text;
    }

    EXPECT_TRUE (DeviceStatus::isPassThrough ("Midi Through Port-0"));
    // "MIDI" and a trailing number in a port's name must not be enough to make it a pass-through.
    EXPECT_FALSE (DeviceStatus::isPassThrough ("Digital Piano MIDI 1"));
}
} // namespace
