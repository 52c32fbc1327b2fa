#pragma once

#include "config/PluginConfig.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Sampler1AudioProcessor;

/** One sample set of the sample folder: a picture with the set's name; a click loads it. Veiled
    unless loaded; while loading, the part still to load is a pie over the picture. */
class SampleButton : public juce::ImageButton, private juce::ChangeListener, private juce::Timer
{
public:
    SampleButton (Sampler1AudioProcessor& processor, int index);
    ~SampleButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** This button's set is the one the synthesizer has loaded. */
    bool isLoadedSet() const;

    /** What the loaded set has to tell while it plays on: recordings its monolith lacks, or its
        streaming's trouble (a file that ended early, a disk too slow for the notes); or empty. */
    juce::String getTroubleNote() const;

    /** The trouble note the button shows now (it looks twice a second). */
    const juce::String& getShownTroubleNote() const noexcept { return shownTroubleNote; }

    Sampler1AudioProcessor& processor;
    const int index;
    juce::String name;
    float nameFontHeight = 12.0f;
    juce::SharedResourcePointer<PluginConfig> config;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }
    /** Trouble comes while the set plays, with no change message: looked for twice a second. */
    void timerCallback() override;
    juce::String shownTroubleNote;
};

/** The column of sample-set buttons, one per mapping, growing with their number. */
class SampleButtonList : public juce::Component
{
public:
    explicit SampleButtonList (Sampler1AudioProcessor& processor);
    void resized() override;

    Sampler1AudioProcessor& processor;
    juce::OwnedArray<SampleButton> buttons;
    const juce::StringArray pictureNames { "_1_png", "_2_png", "_3_png", "_4_png", "_5_png", "_6_png" };
};

/** The scrolling view of the list (wheel scrolling, no scroll bars). */
class SampleSetList : public juce::Viewport
{
public:
    explicit SampleSetList (Sampler1AudioProcessor& processor);
    void resized() override;

    SampleButtonList list;
};
