#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class InstrumentProcessor;

/** "save" and "clear" for the default settings, each confirming itself for 2.5 s. */
class SettingsButton : public juce::Component, private juce::Timer
{
public:
    explicit SettingsButton (InstrumentProcessor& processor);

    void paint (juce::Graphics&) override;
    void resized() override;
    void saveDefaultSettings();
    void clearDefaultSettings();

    InstrumentProcessor& processor;
    juce::TextButton saveButton { "save" };
    juce::TextButton clearButton { "clear" };

private:
    void timerCallback() override;
};
