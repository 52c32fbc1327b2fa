#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The text field of a slider's typed-value box. */
class ValueTextEditor : public juce::TextEditor
{
public:
    explicit ValueTextEditor (juce::Value& target) : juce::TextEditor (juce::String()), textValue (target) {}
    juce::Value& textValue;
};

/** A slider whose right click opens a small box to type a value into. */
class PianoSlider : public juce::Slider
{
public:
    PianoSlider() = default;
    ~PianoSlider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;

    /** Opens the typed-value box near the click. */
    void showValueEditor (const juce::MouseEvent&);

    /** Sets the slider from the typed text, when there is any and the slider can read it as a
        finite number. */
    void applyTypedValue();

    /** Refuses what is no finite number: the slider keeps its value. */
    double snapValue (double attemptedValue, juce::Slider::DragMode) override;

    juce::Value textValue;

private:
    // The box borrows this slider's look-and-feel, so it must not outlive the editor.
    juce::Component::SafePointer<juce::CallOutBox> valueBox;
};
