/*
 * Exercises the editor's single controls without a whole editor window: value stepping, dragging,
 * typed text, drawing of extreme values, and the labels and buttons that change their text. Mouse
 * events are built by hand and passed straight to the component. JUCE delivers clicks and many
 * slider changes through the message queue, so tests run the message loop before they check a
 * result. Tests that need parameters or saved settings build a real processor inside the
 * configuration sandbox.
 */
#include "plugin/Sampler1AudioProcessor.h"
#include "editor/ADSRSlider.h"
#include "editor/CorvaneLabel.h"
#include "editor/EditorColours.h"
#include "editor/PianoLookAndFeel.h"
#include "editor/PianoToggleButton.h"
#include "editor/ReverseSlider.h"
#include "editor/SettingsButton.h"
#include "editor/TextFunctions.h"
#include "support/ConfigSandbox.h"

#include <gtest/gtest.h>

namespace
{
class Controls : public ::testing::Test
{
protected:
    // Runs before the test body, so the variable is already in place when a label or processor is
    // built there.
    void SetUp() override { setenv ("QUELLIN_UPDATE_SERVICE", "http://127.0.0.1:9", 1); }
    void TearDown() override { unsetenv ("QUELLIN_UPDATE_SERVICE"); }

    // Builds an event whose current position is "now" and whose press position is "down"; a drag
    // is the difference between the two. The same component serves as target and originator, so
    // both points are in its coordinates.
    static juce::MouseEvent mouse (juce::Component& c, juce::Point<float> down, juce::Point<float> now, juce::ModifierKeys mods = {})
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), now, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f,
                 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, false };
    }

    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
};

TEST_F (Controls, ToggleButtonStepsThroughItsRangeAndResetsOnRightClick)
{
    PianoToggleButton button;
    button.setRange (0.0, 2.0, 1.0);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i)
    {
        // nextValue only works out the value; the button changes when setValue applies it. From 2,
        // the end of the range, the next step is 0.
        button.setValue (button.nextValue (false), juce::sendNotificationSync);
        seen.push_back ((int) button.getValue());
    }
    EXPECT_EQ (seen, (std::vector<int> { 1, 2, 0, 1 }));
    // The button stands at 1 here, where a plain step would give 2, so 0 can only be the reset.
    EXPECT_EQ (button.nextValue (true), 0);
}

TEST_F (Controls, EnvelopeSliderDragsByPixelsAndShiftRefines)
{
    ADSRSlider slider;
    slider.setRange (0.0, 1.0);
    slider.setBounds (0, 0, 110, 34);

    // Starts each drag from 0 and returns where the slider ends as a share of its length. The
    // short run of the message loop lets queued updates finish before the value is read.
    const auto dragUp = [&] (float pixels, juce::ModifierKeys mods)
    {
        slider.setValue (0.0);
        slider.mouseDown (mouse (slider, { 10, 20 }, { 10, 20 }));
        slider.mouseDrag (mouse (slider, { 10, 20 }, { 10, 20 - pixels }, mods));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return slider.valueToProportionOfLength (slider.getValue());
    };

    // 125 px for half the range means 250 px for all of it. With shift the same half takes 500 px,
    // four times as far, and 1000 px without shift is four full ranges, which must stop at 1.
    EXPECT_NEAR (dragUp (125.0f, {}), 0.5, 1e-6);
    EXPECT_NEAR (dragUp (500.0f, juce::ModifierKeys::shiftModifier), 0.5, 1e-6);
    EXPECT_NEAR (dragUp (1000.0f, {}), 1.0, 1e-6) << "clamped at the end of the range";
}

TEST_F (Controls, TypedValuesApplyThroughTheSlidersOwnTextFunction)
{
    PianoSlider slider;
    slider.setRange (0.0, 3.0);
    slider.textFromValueFunction = TextFunctions::timeTextFromValue;
    slider.valueFromTextFunction = TextFunctions::timeValueFromText;

    // The text function reads the unit: 300 ms becomes 0.3 on a slider that counts in seconds.
    slider.textValue = "300ms";
    slider.applyTypedValue();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.3);

    slider.textValue = "";
    slider.applyTypedValue();
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.3) << "an empty field changes nothing";
}

TEST_F (Controls, TypedNonFiniteValuesAreRefused)
{
    PianoSlider slider;
    slider.setRange (0.0, 3.0);
    slider.valueFromTextFunction = [] (const juce::String& t) { return t.getDoubleValue(); }; // trusts the text
    // Mid-range on purpose: a refused value must leave 1.5, whereas clamping would show up as 0 or
    // 3.
    slider.setValue (1.5);

    for (const auto* text : { "nan", "inf", "-inf" })
    {
        slider.textValue = text;
        slider.applyTypedValue();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_DOUBLE_EQ (slider.getValue(), 1.5) << text;
        // snapValue is checked directly as well, since a value can reach it without passing
        // through the text field.
        EXPECT_DOUBLE_EQ (slider.snapValue (std::numeric_limits<double>::quiet_NaN(), juce::Slider::notDragging), 1.5) << text;
    }
}

TEST_F (Controls, BarsDrawWhateverValueTheyHold)
{
    PianoLookAndFeel lookAndFeel;
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();

    // Twenty sliders in all: two styles, centred or not, five values. The check is only that
    // painting finishes with a valid image; it says nothing of how the bar looks.
    for (const auto style : { juce::Slider::LinearBar, juce::Slider::LinearBarVertical })
        for (const bool centred : { false, true })
            for (const auto value : { nan, inf, -inf, 1e30, -1e30 })
            {
                juce::Slider slider; // a plain slider: nothing between the value and the drawing
                slider.setLookAndFeel (&lookAndFeel);
                slider.setSliderStyle (style);
                slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
                slider.getProperties().set ("centred", centred);
                slider.setRange (-1.0, 1.0);
                slider.setBounds (0, 0, 60, 40);
                slider.setValue (value, juce::dontSendNotification);
                EXPECT_TRUE (slider.createComponentSnapshot (slider.getLocalBounds()).isValid()) << value;
                slider.setLookAndFeel (nullptr);
            }

    PianoToggleButton button;
    button.setRange (0.0, 4.0, 1.0);
    button.setBounds (0, 0, 30, 30);
    button.setValue (nan, juce::dontSendNotification);
    EXPECT_TRUE (button.createComponentSnapshot (button.getLocalBounds()).isValid());
}

TEST_F (Controls, ReverseControlShowsTheSliderOfItsMode)
{
    Sampler1AudioProcessor processor;
    ReverseSlider reverse (processor);
    auto* mode = processor.parameters.getParameter ("reversesamplers");

    // Each case holds the mode, whether the time slider shows and whether the synced one shows. In
    // mode 0 both are hidden, yet the active slider must still not be the synced one, which takes
    // over from mode 2.
    const std::tuple<int, bool, bool> cases[] = { { 0, false, false }, { 1, true, false }, { 3, false, true }, { 4, false, true } };
    for (const auto& [value, time, synced] : cases)
    {
        mode->setValueNotifyingHost (mode->convertTo0to1 ((float) value));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        reverse.updateVisibility();
        EXPECT_EQ (reverse.lengthSlider.isVisible(), time) << value;
        EXPECT_EQ (reverse.lengthBpmSlider.isVisible(), synced) << value;
        EXPECT_EQ (reverse.activeSlider == &reverse.lengthBpmSlider, value >= 2) << value;
    }
}

TEST_F (Controls, SettingsButtonsConfirmForAWhile)
{
    Sampler1AudioProcessor processor;
    SettingsButton buttons (processor);

    buttons.clearButton.triggerClick();
    // triggerClick only posts the click, so the new text appears after the message loop has run.
    pumpUntil ([&] { return buttons.clearButton.getButtonText() == "cleared"; });
    EXPECT_EQ (buttons.clearButton.getButtonText(), "cleared");
    EXPECT_EQ ((int) buttons.clearButton.getProperties()["fontHeight"], 12);

    buttons.saveButton.triggerClick();
    pumpUntil ([&] { return buttons.saveButton.getButtonText() == "saved"; });
    EXPECT_EQ (buttons.saveButton.getButtonText(), "saved");
    // Reads the configuration file itself, so the word on the button is backed by what was stored.
    EXPECT_TRUE (PluginConfig::openConfigFile()->containsKey ("defaultSettings"));

    EXPECT_TRUE (pumpUntil ([&] { return buttons.saveButton.getButtonText() == "save"; }, 10000)) << "back after 2.5 s";
    EXPECT_EQ (buttons.saveButton.getButtonText(), "save");
    // Clear was clicked before save, so it is expected back by the time save is and gets no wait
    // of its own.
    EXPECT_EQ (buttons.clearButton.getButtonText(), "clear");
    EXPECT_EQ ((int) buttons.clearButton.getProperties()["fontHeight"], 14);
}

TEST_F (Controls, SettingsButtonsShowAFailedWrite)
{
    Sampler1AudioProcessor processor;
    SettingsButton buttons (processor);
    const auto config = PluginConfig::getSettingsFolder().getChildFile ("config");
    // The file has to go first, because a folder cannot be created where a file of that name
    // exists. The folder then blocks the write.
    config.deleteFile();
    ASSERT_TRUE (config.createDirectory()) << "a configuration file that cannot be written";

    buttons.saveButton.triggerClick();
    // Waits for any change of text, not for "failed", so a wrong "saved" ends the wait at once and
    // shows up in the next check.
    EXPECT_TRUE (pumpUntil ([&] { return buttons.saveButton.getButtonText() != "save"; }));
    EXPECT_EQ (buttons.saveButton.getButtonText(), "failed");

    buttons.clearButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return buttons.clearButton.getButtonText() != "clear"; }));
    EXPECT_EQ (buttons.clearButton.getButtonText(), "failed");
}

TEST_F (Controls, ALaterLabelShowsWhatAnEarlierCheckFound)
{
    const juce::SharedResourcePointer<PluginConfig> config;
    // Set before the label exists: the label has to pick the result up when it is built, as no
    // later call tells it.
    config->updateAvailable = true;
    CorvaneLabel label;
    EXPECT_EQ (label.getText(), "update available!");
    EXPECT_EQ (label.link.toString (false), CorvaneLabel::downloadPage());
    // The object is shared by all holders of the pointer and lives as long as one remains, so the
    // flag is put back.
    config->updateAvailable = false;
}

TEST_F (Controls, MakerLabelTurnsIntoTheUpdateNotice)
{
    CorvaneLabel label;
    EXPECT_EQ (label.getText(), CorvaneLabel::homePage());
    EXPECT_EQ (label.link.toString (false), CorvaneLabel::homePage());
    EXPECT_TRUE ((bool) label.getProperties()["textDark"]);

    label.setUpdateAvailable (true);
    EXPECT_EQ (label.getText(), "update available!");
    EXPECT_EQ (label.link.toString (false), CorvaneLabel::downloadPage());
    EXPECT_FALSE ((bool) label.getProperties()["textDark"]);
    EXPECT_EQ (label.findColour (juce::Label::backgroundColourId), EditorColours::updateGreen);
}

TEST_F (Controls, FontsFollowTheStylingProperties)
{
    PianoLookAndFeel laf;
    juce::Label label;
    EXPECT_FLOAT_EQ (laf.getLabelFont (label).getHeight(), 12.0f);
    EXPECT_EQ (laf.getLabelFont (label).getTypefaceName(), laf.regularFont.getTypefaceName());

    // The properties add up on the same label: thin picks the typeface, 20 the height and style 2
    // is JUCE's italic flag. They stay set when defaultFont is added below, which shows that it
    // overrides them.
    label.getProperties().set ("fontThin", true);
    label.getProperties().set ("fontHeight", 20);
    label.getProperties().set ("fontStyle", 2);
    const auto thin = laf.getLabelFont (label);
    EXPECT_FLOAT_EQ (thin.getHeight(), 20.0f);
    EXPECT_TRUE (thin.isItalic());
    EXPECT_EQ (thin.getTypefaceName(), laf.thinFont.getTypefaceName());

    label.getProperties().set ("defaultFont", true);
    EXPECT_FLOAT_EQ (laf.getLabelFont (label).getHeight(), 14.0f) << "the default font ignores the other properties";
    EXPECT_FALSE (laf.getLabelFont (label).isItalic());
    EXPECT_EQ (laf.getPopupMenuFont().getHeight(), 12.0f);
}
} // namespace
