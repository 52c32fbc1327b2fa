#pragma once

#include "CorvaneLabel.h"

class Sampler1AudioProcessor;

/** The strip under the panels: the two panel toggles, the version line and the maker link. */
class PianoToolbar : public juce::Component
{
public:
    explicit PianoToolbar (Sampler1AudioProcessor& processor);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton dynamicsButton { "dynamics" };
    juce::TextButton settingsToggle { "settings" };
    CorvaneLabel makerLabel;
    juce::Label versionLabel;
};
