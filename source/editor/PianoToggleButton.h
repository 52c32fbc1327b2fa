#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A button over an integer parameter: each click steps to the next value, a right click resets
    it; the state is drawn as a glyph. A slider, so the framework's slider binding drives it. */
class PianoToggleButton : public juce::Slider
{
public:
    PianoToggleButton();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;

    /** The value a click leads to. */
    int nextValue (bool rightClick) const;
};

/** The loop-tails button: off, on (circling arrows) and ping-pong (double arrow). */
class LoopButton : public PianoToggleButton
{
public:
    ~LoopButton() override;
    void paint (juce::Graphics&) override;
};
