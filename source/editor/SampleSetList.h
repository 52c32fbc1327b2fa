#pragma once

#include "SampleSetPicture.h"
#include "config/PluginConfig.h"

#include <juce_gui_basics/juce_gui_basics.h>

class InstrumentProcessor;

/** One sample set of the sample folder: a picture drawn from its mapping over a band with its
    name; a click loads it. The loaded set has an orange frame and band, the others a light veil;
    while loading, the part still to load is a pie over the picture. */
class SampleButton : public juce::Component, private juce::ChangeListener, private juce::Timer
{
public:
    SampleButton (InstrumentProcessor& processor, int index);
    ~SampleButton() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Loads this button's set, unless it is loaded or a load runs. */
    void choose();

    /** This button's set is the one the synthesizer has loaded. */
    bool isLoadedSet() const;

    /** What the loaded set has to tell while it plays on: recordings its monolith lacks, or its
        streaming's trouble (a file that ended early, a disk too slow for the notes); or empty. */
    juce::String getTroubleNote() const;

    /** The trouble note the button shows now (it looks twice a second). */
    const juce::String& getShownTroubleNote() const noexcept { return shownTroubleNote; }

    /** The picture area (above the name band) and the band, in the button's coordinates. */
    juce::Rectangle<int> getPictureArea() const;
    juce::Rectangle<int> getNameBand() const;

    /** The set's picture at the picture area's size, drawn when the size changes. */
    const juce::Image& getPicture() const noexcept { return picture; }

    /** Two lines: imported sets' names often differ only at their end ("Grand Piano 2"). */
    static constexpr int nameBandHeight = 27;
    static constexpr float nameFontHeight = 12.0f;

    InstrumentProcessor& processor;
    const int index;
    juce::String name;
    juce::SharedResourcePointer<PluginConfig> config;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { repaint(); }
    /** Trouble comes while the set plays, with no change message: looked for twice a second. */
    void timerCallback() override;
    juce::String shownTroubleNote;
    SetOutline outline;
    juce::Image picture;
};

/** The column of sample-set buttons, one per mapping, as tall as their number needs. */
class SampleButtonList : public juce::Component
{
public:
    explicit SampleButtonList (InstrumentProcessor& processor);
    void resized() override;

    /** Height of one set's cell: the button and its margin. */
    static constexpr int cellHeight = 74;

    /** The button of the loaded set, or null. */
    SampleButton* findLoadedButton() const;

    InstrumentProcessor& processor;
    juce::OwnedArray<SampleButton> buttons;
};

/** The scrolling view of the list: wheel or a thin scroll bar when the sets do not fit; the
    loaded set is scrolled into view when it changes. */
class SampleSetList : public juce::Viewport, private juce::ChangeListener
{
public:
    explicit SampleSetList (InstrumentProcessor& processor);
    ~SampleSetList() override;
    void resized() override;

    /** Scrolls so the loaded set's button is wholly in view (no move when it already is). */
    void showLoadedSet();

    static constexpr int scrollBarThickness = 6;

    SampleButtonList list;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    const SampleButton* lastShown = nullptr;
};
