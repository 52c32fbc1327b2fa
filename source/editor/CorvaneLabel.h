#pragma once

#include "config/PluginConfig.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The maker's link, which becomes the update notice when a newer version is published. */
class CorvaneLabel : public juce::Label, private juce::ChangeListener
{
public:
    CorvaneLabel();
    ~CorvaneLabel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void setUpdateAvailable (bool available);

    static juce::String homePage() { return QUELLIN_COMPANY_WEBSITE; }
    static juce::String downloadPage() { return QUELLIN_DOWNLOAD_PAGE; }

    juce::SharedResourcePointer<PluginConfig> config;
    juce::URL link;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
};
