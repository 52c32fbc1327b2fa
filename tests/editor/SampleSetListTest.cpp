/*
 * Builds sample sets of differing ranges on disk, opens the real processor and editor on them, and
 * judges the set list by the pixels of its snapshots. The fixture writes the sets first, then
 * makes the processor, waits for a valid mapping tree and only then creates the editor. Tests turn
 * button rectangles into snapshot coordinates, which hold only while the list keeps the scroll
 * position it had when the image was taken. A separate test feeds a hand-made tree straight to the
 * outline and picture functions, with no editor.
 */
#include "plugin/Sampler1AudioProcessor.h"
#include "editor/EditorColours.h"
#include "editor/Sampler1AudioProcessorEditor.h"
#include "kit/KitTrees.h"
#include "kit/SampleSetWriter.h"
#include "support/ConfigSandbox.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

namespace
{
/** A set whose points span the given keys at the given velocities (a few notes over the range). */
void writeRangedSet (const juce::File& folder, const juce::String& name, int lowKey, int highKey,
                     std::initializer_list<int> velocities)
{
    constexpr double rate = 44100.0;
    kit::MonolithBuilder monolith (1, rate);
    const auto tone = monolith.append (fixtures::sineWave (220.0, 0.05, rate));

    std::vector<juce::ValueTree> sounds;
    // Integer division gives about seven keys over the range, and the floor of 1 keeps the loop
    // moving when the range is narrower than six keys. Keys 21 to 33 step by 2 and end on 33; keys
    // 28 to 51 step by 3 and end on 49, so the top key is not always written.
    for (int key = lowKey; key <= highKey; key += juce::jmax (1, (highKey - lowKey) / 6))
        for (const auto velocity : velocities)
            sounds.push_back (kit::monolithSampler (tone, rate, key, velocity));

    juce::String error;
    const auto root = kit::mappingNode ({ kit::layerNode ("notes", "Note On", sounds) }, { { Ids::name, name } });
    // A fatal assertion needs a function that returns void, and it leaves only this helper: the
    // caller carries on with its next set.
    ASSERT_TRUE (kit::writeSampleSet (folder, name, root, monolith, error)) << error;
}

// Relative luminance from 0 (black) to 1 (white). Each channel is first taken from its sRGB
// encoding to linear light, since the weights, which add up to 1, apply to linear values only.
// Alpha is ignored.
double luminance (juce::Colour c)
{
    const auto channel = [] (juce::uint8 v)
    {
        const auto s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

/** The contrast ratio of two colours, 1 (none) to 21 (black on white). */
double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    // Putting the lighter colour on top makes the argument order irrelevant, and the 0.05 keeps
    // black from dividing by zero: black on white gives 1.05 / 0.05 = 21.
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

// Allows each channel to differ by at most 5, so small drawing differences pass; one channel that
// is 6 off is enough to fail. Alpha is not compared.
bool near (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) < 6 && std::abs ((int) a.getGreen() - (int) b.getGreen()) < 6
           && std::abs ((int) a.getBlue() - (int) b.getBlue()) < 6;
}

class SampleSetListView : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // Set before the processor exists, so whatever reads the variable from then on gets this
        // local address. TearDown removes it again for later tests.
        setenv ("QUELLIN_UPDATE_SERVICE", "http://127.0.0.1:9", 1);
        // Names that all begin alike, as imported pianos do, and ranges and layers that differ.
        for (int i = 0; i < GetParam(); ++i)
        {
            // For i = 1 this gives keys 28 to 51. The low key never passes 60 nor the high key
            // 107, so each set stays within the MIDI range of 0 to 127.
            const int low = 21 + (i * 7) % 40, high = low + 12 + (i * 11) % 36;
            writeRangedSet (
                sandbox.sampleFolder(), "Grand Piano " + juce::String (i + 1).paddedLeft ('0', 2), low, high,
                i % 2 == 0 ? std::initializer_list<int> { 40, 100 } : std::initializer_list<int> { 20, 60, 90, 120 });
        }
        processor = std::make_unique<Sampler1AudioProcessor>();
        pumpUntil ([this] { return processor->synth.mappingTree.isValid(); });
        editor.reset (dynamic_cast<Sampler1AudioProcessorEditor*> (processor->createEditor()));
    }

    void TearDown() override
    {
        // A JUCE editor refers to its processor even while it is being destroyed, so it has to go
        // first.
        editor.reset();
        processor.reset();
        unsetenv ("QUELLIN_UPDATE_SERVICE");
    }

    SampleSetList& list() { return editor->panel.soundPanel.sampleSetList; }

    juce::Image snapshot (const juce::String& name) { return snapshotToFile (list(), name); }

    /** Where a button's rectangle lies in the list's snapshot. */
    juce::Rectangle<int> inView (SampleButton& button, juce::Rectangle<int> area)
    {
        return list().getLocalArea (&button, area);
    }

    /** The name band as drawn: its colour, and how many pixels contrast with it by 3 or more (what
        large text needs; white text on white keys has about 1). */
    std::pair<juce::Colour, int> band (const juce::Image& image, SampleButton& button)
    {
        // Trimming the band's edges keeps border pixels out of the count and puts the corner
        // sampled below on plain background. That corner must stay free of text, as every other
        // pixel is compared with it.
        const auto area = inView (button, button.getNameBand().reduced (3, 2));
        const auto background = image.getPixelAt (area.getX(), area.getY());
        int legible = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                legible += contrast (image.getPixelAt (x, y), background) >= 3.0 ? 1 : 0;
        return { background, legible };
    }

    // Members are destroyed in reverse order, so JUCE and the sandbox outlive the processor and
    // editor that use them.
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
    std::unique_ptr<Sampler1AudioProcessor> processor;
    std::unique_ptr<Sampler1AudioProcessorEditor> editor;
};

TEST_P (SampleSetListView, NamesAreLegibleTheLoadedSetIsMarkedAndTheLastCanBeReached)
{
    const int count = GetParam();
    auto& buttons = list().list.buttons;
    ASSERT_EQ (buttons.size(), count);
    const auto image = snapshot ("set-list-" + juce::String (count));

    int shown = 0;
    for (auto* button : buttons)
    {
        // A button that is cut off or scrolled away has no complete band in the image, so only
        // buttons wholly in view are measured.
        if (! list().getViewArea().contains (button->getBounds()))
            continue;
        ++shown;
        const auto [colour, legible] = band (image, *button);
        EXPECT_GT (legible, 20) << button->name << ": its name stands out from its band";
        EXPECT_TRUE (near (colour, button->isLoadedSet() ? EditorColours::settingsOrange : darkColour)) << button->name;
    }
    EXPECT_GE (shown, juce::jmin (count, 3)) << "at least three sets show at once";

    // The loaded set (the first) is marked: an orange frame and band that no other set has.
    ASSERT_TRUE (buttons[0]->isLoadedSet());
    // Samples the top edge 20 pixels in from the left, clear of the corner.
    const auto frame = inView (*buttons[0], buttons[0]->getLocalBounds()).getTopLeft() + juce::Point<int> (20, 0);
    EXPECT_TRUE (near (image.getPixelAt (frame.x, frame.y), EditorColours::settingsOrange));
    for (int i = 1; i < count && list().getViewArea().contains (buttons[i]->getBounds()); ++i)
    {
        const auto other = inView (*buttons[i], buttons[i]->getLocalBounds()).getTopLeft() + juce::Point<int> (20, 0);
        EXPECT_FALSE (near (image.getPixelAt (other.x, other.y), EditorColours::settingsOrange)) << i;
    }

    // The wheel brings the last set into view however many there are; a bar shows there are more.
    auto& last = *buttons.getLast();
    const juce::MouseWheelDetails notch { 0.0f, -0.5f, false, false, false };
    const juce::MouseEvent wheel (juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &list(), &list(),
                                  juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 0, false);
    // The limit of 500 notches ends the loop if the list doesn't move; the expectation after it
    // then fails instead of the test hanging.
    for (int i = 0; i < 500 && ! list().getViewArea().contains (last.getBounds()); ++i)
        list().mouseWheelMove (wheel, notch);
    EXPECT_TRUE (list().getViewArea().contains (last.getBounds())) << "the last set can be scrolled to";
    EXPECT_EQ (list().getVerticalScrollBar().isVisible(), count * SampleButtonList::cellHeight > list().getHeight());

    // What follows compares two sets and expects the last one not to be the loaded one, so a
    // single set can't take part.
    if (count > 1)
    {
        // Compares the address of the pixel data, not its contents: a picture redrawn with
        // identical pixels would still fail.
        const auto* drawn = buttons[0]->getPicture().getPixelData();
        const auto scrolled = snapshot ("set-list-" + juce::String (count) + "-end");
        EXPECT_EQ (buttons[0]->getPicture().getPixelData(), drawn) << "painting reuses the picture";
        const auto [colour, legible] = band (scrolled, last);
        EXPECT_GT (legible, 20) << "the last set's name shows once scrolled to";
        EXPECT_TRUE (near (colour, darkColour));

        // Two different sets have different pictures, drawn from their mappings.
        const auto& a = buttons[0]->getPicture();
        const auto& b = buttons[1]->getPicture();
        ASSERT_TRUE (a.isValid() && b.isValid());
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        // More than a tenth of the pixels must differ, so a few stray ones don't count. The first
        // two sets differ in both range (21 to 33, 28 to 51) and number of velocities (two, four).
        EXPECT_GT (differing, a.getWidth() * a.getHeight() / 10);

        // Loading a set out of view scrolls the list to it.
        list().setViewPosition (0, 0);
        // Relies on the config listing its mappings in the same order as the buttons, so that the
        // last index in one is the last in the other.
        processor->loadSampleSet (processor->config->getMappings()[(size_t) count - 1]);
        // Both conditions must hold at the same moment, and the wait allows the load and the
        // scroll to finish later than the call.
        EXPECT_TRUE (
            pumpUntil ([&] { return last.isLoadedSet() && list().getViewArea().contains (last.getBounds()); }));
    }
}

// One set covers the list with nothing to compare, and thirty make the numbers in the names reach
// two digits.
INSTANTIATE_TEST_SUITE_P (SetCounts, SampleSetListView, ::testing::Values (1, 6, 30));

TEST (SampleSetPicture, ShowsTheKeysAndVelocitiesOfItsPoints)
{
    juce::ValueTree layer (Ids::layer), sounds (Ids::sounds);
    layer.appendChild (sounds, nullptr);
    // Each text is a key and a velocity joined by a bar: "36|20" is key 36 at velocity 20. The two
    // keys become the ends of the outline's range.
    for (const auto* at : { "36|20", "84|120" })
    {
        juce::ValueTree sound ("sound"), point (Ids::point);
        point.setProperty (Ids::noteVel, at, nullptr);
        sound.appendChild (point, nullptr);
        sounds.appendChild (sound, nullptr);
    }
    juce::ValueTree mapping ("mapping");
    mapping.setProperty (Ids::name, "Upright", nullptr);
    mapping.appendChild (layer, nullptr);

    const auto outline = SetOutline::of (mapping);
    EXPECT_EQ (outline.lowKey, 36);
    EXPECT_EQ (outline.highKey, 84);
    ASSERT_EQ (outline.spots.size(), 2u);

    // The lit part of the key strip follows the range; nothing is drawn from outside the tree.
    const auto image = drawSetPicture (outline, 88, 40);
    // Reads one pixel in the second row from the bottom, where the key strip lies. Of the 88
    // columns, 44 falls inside the range 36 to 84, while 5 and 84 fall outside it on either side.
    const auto litAt = [&image] (int x) { return image.getPixelAt (x, image.getHeight() - 2).getBrightness() > 0.8f; };
    EXPECT_FALSE (litAt (5));
    EXPECT_TRUE (litAt (44));
    EXPECT_FALSE (litAt (84));
    // An empty tree with zero width must give a null image, not a failure.
    EXPECT_TRUE (drawSetPicture (SetOutline::of ({}), 0, 10).isNull());
}
} // namespace
