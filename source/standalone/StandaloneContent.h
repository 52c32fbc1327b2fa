#pragma once

#include "DeviceStatus.h"
#include "StandaloneIncludes.h"
#include "editor/PianoLookAndFeel.h"

/** The standalone window's content: the editor, a status line saying what is missing among the
    audio output and MIDI keyboards, and an on-screen keyboard that plays the instrument (mouse,
    or the computer keyboard while the window has focus). Its width follows the editor's. */
class StandaloneContent : public juce::Component,
                          private juce::ComponentListener,
                          private juce::ChangeListener,
                          private juce::Timer
{
public:
    explicit StandaloneContent (juce::StandalonePluginHolder& holder);
    ~StandaloneContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;

    /** Looks at the devices again and rewrites the status line. */
    void updateStatus();

    const DeviceStatus& getStatus() const noexcept { return status; }

    /** Room for two lines: both devices can be missing. */
    static constexpr int statusHeight = 38, keyboardHeight = 72;

    juce::StandalonePluginHolder& holder;
    PianoLookAndFeel lookAndFeel;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::MidiKeyboardState keyboardState;
    juce::MidiKeyboardComponent keyboard { keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard };

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateStatus(); }
    void timerCallback() override;
    /** The keys play on the channel the instrument listens to (the first when it takes all). */
    void followMidiChannel();

    DeviceStatus status;
};
