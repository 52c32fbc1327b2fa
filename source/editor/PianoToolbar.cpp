/*
 * Connects two toggle buttons to the panels of the enclosing PianoPanel and lays out the strip
 * that holds them. The buttons take their first state from the processor, and later clicks go to
 * the PianoPanel found among the parents. Building the toolbar also starts the configuration
 * thread once per processor.
 */
#include "PianoToolbar.h"

#include "EditorColours.h"
#include "PianoPanel.h"
#include "core/InstrumentProcessor.h"

PianoToolbar::PianoToolbar (InstrumentProcessor& processor)
{
    for (auto* button : { &dynamicsButton, &settingsToggle })
    {
        button->setClickingTogglesState (true);
        button->getProperties().set ("fontHeight", 14);
        button->getProperties().set ("fontThin", true);
        button->getProperties().set ("fontStyle", 2);
        button->getProperties().set ("borderRight", true);
    }
    // Set silently: this only mirrors the processor's state and must not count as a click.
    dynamicsButton.setToggleState (processor.dynamicsPanelOpen, juce::dontSendNotification);
    settingsToggle.setToggleState (processor.settingsPanelOpen, juce::dontSendNotification);

    versionLabel.getProperties().set ("fontStyle", 2);
    versionLabel.getProperties().set ("fontHeight", 14);
    versionLabel.getProperties().set ("textDark", true);
    versionLabel.setJustificationType (juce::Justification::centred);
    versionLabel.setText (juce::String ("v") + JucePlugin_VersionString + " - " + juce::SystemStats::getOperatingSystemName(),
                          juce::dontSendNotification);

    addAndMakeVisible (dynamicsButton);
    addAndMakeVisible (settingsToggle);
    addAndMakeVisible (makerLabel);
    addChildComponent (versionLabel);

    // The flag lives in the processor, so a second toolbar on the same processor does not start
    // the thread again.
    if (! processor.updateCheckStarted)
    {
        if (! processor.config->isThreadRunning())
            processor.config->startThread();
        processor.updateCheckStarted = true;
    }

    dynamicsButton.onClick = [this]
    {
        // Looked up at each click, because the toolbar has no parent yet while it is being
        // constructed.
        if (auto* panel = findParentComponentOfClass<PianoPanel>())
            panel->setDynamicsPanelOpen (dynamicsButton.getToggleState());
    };
    settingsToggle.onClick = [this]
    {
        if (auto* panel = findParentComponentOfClass<PianoPanel>())
            panel->setSettingsPanelOpen (settingsToggle.getToggleState());
        versionLabel.setVisible (settingsToggle.getToggleState());
    };
}

void PianoToolbar::paint (juce::Graphics& g)
{
    g.fillAll (lightColour);
    g.setColour (darkColour);
    g.drawLine (0.0f, 0.0f, (float) getWidth(), 0.0f, 2.0f);
}

void PianoToolbar::resized()
{
    // The row at y = 0 stays free for the line that paint() draws.
    const int w = getWidth(), b = juce::jmax (0, getHeight() - 1);
    dynamicsButton.setBounds (0, 1, juce::jmin (w, 80), b);
    settingsToggle.setBounds (80, 1, juce::jmin (w - 80, 80), b);

    const auto font = makerLabel.getFont();
    // The maker label gets its text width plus 20, but no more than the toggles leave. With w =
    // 600 and a text 91 wide, d is 111, the label starts at 489 and the version text gets 329.
    const int d = juce::jmin (w - 160, (int) std::ceil (font.getStringWidthFloat (makerLabel.getText())) + 20);
    makerLabel.setBounds (w - d, 1, d, b);
    versionLabel.setBounds (160, 1, w - 160 - d, b);
}
