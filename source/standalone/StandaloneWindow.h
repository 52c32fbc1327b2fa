#pragma once

#include "StandaloneContent.h"

/** The standalone's window: the framework's plug-in holder (devices, player, saved state) with
    our content under its title bar, and the framework window's options menu. */
class StandaloneWindow : public juce::DocumentWindow, private juce::Button::Listener
{
public:
    StandaloneWindow (const juce::String& title, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    void closeButtonPressed() override;
    void resized() override;

    /** Keys that reach the window itself (nothing in it has the focus, as before a window manager
        has given it) play the on-screen keys too. */
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

    /** Gives the content the computer keyboard, so its keys play the on-screen keys. */
    void focusContent();

    StandaloneContent* getContent() const { return dynamic_cast<StandaloneContent*> (getContentComponent()); }

    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;

private:
    void buttonClicked (juce::Button*) override;
    void handleMenuResult (int result);
    void resetToDefaultState();
    void placeOnScreen();

    juce::TextButton optionsButton { "Options" };
};
