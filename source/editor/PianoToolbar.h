#pragma once

#include "CorvaneLabel.h"

class InstrumentProcessor;

/** The strip under the panels: the two panel toggles, the version line and the maker link. */
class PianoToolbar : public juce::Component
{
public:
    explicit PianoToolbar (InstrumentProcessor& processor);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton dynamicsButton { "dynamics" };
    juce::TextButton settingsToggle { "settings" };
    CorvaneLabel makerLabel;
    juce::Label versionLabel;
};
