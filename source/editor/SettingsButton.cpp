/*
 * Two buttons that pass on to the processor, then show the outcome as their own text. Both share
 * one timer: a second click within 2.5 s restarts it, and its callback puts both buttons back at
 * once.
 */
#include "SettingsButton.h"

#include "EditorColours.h"
#include "core/InstrumentProcessor.h"

SettingsButton::SettingsButton (InstrumentProcessor& p) : processor (p)
{
    for (auto* button : { &saveButton, &clearButton })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->getProperties().set ("fontHeight", 14);
        addAndMakeVisible (*button);
    }

    saveButton.setColour (juce::TextButton::buttonColourId, EditorColours::settingsOrange);
    clearButton.setColour (juce::TextButton::textColourOffId, EditorColours::settingsOrange);

    saveButton.onClick = [this] { saveDefaultSettings(); };
    clearButton.onClick = [this] { clearDefaultSettings(); };
}

void SettingsButton::saveDefaultSettings()
{
    // The processor reports success, and the text follows that result, not the click.
    saveButton.setButtonText (processor.saveDefaultSettings() ? "saved" : "failed");
    startTimer (2500);
}

void SettingsButton::clearDefaultSettings()
{
    const bool cleared = processor.clearDefaultSettings();
    // The longer "cleared" gets a smaller font; timerCallback restores 14.
    clearButton.getProperties().set ("fontHeight", 12);
    clearButton.setButtonText (cleared ? "cleared" : "failed");
    startTimer (2500);
}

void SettingsButton::timerCallback()
{
    saveButton.setButtonText ("save");
    clearButton.setButtonText ("clear");
    saveButton.getProperties().set ("fontHeight", 14);
    clearButton.getProperties().set ("fontHeight", 14);
    // The timer would repeat by itself, so it is stopped after one restore.
    stopTimer();
}

void SettingsButton::resized()
{
    // At width 100 each button is 40 wide, at x 5 and 55. The clear button gives up a pixel above
    // and below for the outline that paint draws around it.
    const int half = getWidth() / 2;
    saveButton.setBounds (5, 0, juce::jmax (0, half - 10), juce::jmax (0, getHeight()));
    clearButton.setBounds (half + 5, 1, juce::jmax (0, getWidth() - half - 10), juce::jmax (0, getHeight() - 2));
}

void SettingsButton::paint (juce::Graphics& g)
{
    g.setColour (EditorColours::settingsOrange);
    g.drawRect (clearButton.getBounds().expanded (1), 1);
}
