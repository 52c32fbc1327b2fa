#pragma once

#include "ADSRSlider.h"
#include "TextFunctions.h"
#include "model/Identifiers.h"

#include <initializer_list>
#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

/** Small helpers the panels share. */
namespace PanelHelpers
{
/** Binds the slider to the parameter; none when the parameter does not exist. */
inline std::unique_ptr<juce::SliderParameterAttachment> attach (juce::AudioProcessorValueTreeState& tree,
                                                                const juce::Identifier& id, juce::Slider& slider)
{
    if (auto* parameter = tree.getParameter (id.toString()))
        return std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, nullptr);
    return nullptr;
}

// Call this after attach(): the constructor of SliderParameterAttachment installs its own text
// functions on the slider and would replace these. Both directions are set together so that typed
// text is read in the form in which it is shown.
inline void setTexts (juce::Slider& slider, juce::String (*toText) (double), double (*fromText) (const juce::String&))
{
    slider.textFromValueFunction = toText;
    slider.valueFromTextFunction = fromText;
}

inline void useTimeTexts (juce::Slider& s)
{
    setTexts (s, TextFunctions::timeTextFromValue, TextFunctions::timeValueFromText);
}
inline void useDecibelTexts (juce::Slider& s)
{
    setTexts (s, TextFunctions::decibelTextFromValue, TextFunctions::decibelValueFromText);
}

inline void makeLabel (juce::Label& label, const juce::String& name, const juce::String& text)
{
    label.setName (name);
    label.setText (text, juce::dontSendNotification);
}

using SliderAttachments = std::vector<std::unique_ptr<juce::SliderParameterAttachment>>;

/** Binds each slider to its parameter, in order (none for a parameter that does not exist). */
inline void attachAll (juce::AudioProcessorValueTreeState& tree,
                       std::initializer_list<std::pair<juce::Identifier, juce::Slider*>> bindings,
                       SliderAttachments& out)
{
    for (const auto& [id, slider] : bindings)
        out.push_back (attach (tree, id, *slider));
}

/** A panel's label, its component name and text, and the parameter of the control it names
    (none for a control that has no parameter of its own). */
struct Labelled
{
    juce::Label& label;
    const char* name;
    const char* text;
    juce::Identifier parameter {};
    juce::Slider* control = nullptr;
};

/** Names every label and binds every labelled control to its parameter, in order. */
inline void makeLabelled (juce::AudioProcessorValueTreeState& tree, std::initializer_list<Labelled> labels,
                          SliderAttachments& out)
{
    for (const auto& l : labels)
    {
        makeLabel (l.label, l.name, l.text);
        if (l.control != nullptr)
            out.push_back (attach (tree, l.parameter, *l.control));
    }
}

/** A vertical bar with no text box: its value shows in a popup while dragged or hovered, a hover's
    for the given milliseconds (-1: as long as the mouse stays). */
inline void makeBar (juce::Slider& slider, juce::Component* popupParent, int popupMilliseconds)
{
    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setPopupDisplayEnabled (true, true, popupParent, popupMilliseconds);
}

/** A row of the settings column, dark on light: its label above its control, whose value text
    (an envelope-style slider's) is `valueTextHeight` high. */
inline void showSettingsRow (juce::Component& parent, juce::Label& label, juce::Component& control, int valueTextHeight)
{
    control.getProperties().set ("isDark", true);
    control.getProperties().set ("sliderColour", "ffda8261");
    if (auto* slider = dynamic_cast<ADSRSlider*> (&control))
    {
        slider->valueLabel.getProperties().set ("textDark", true);
        slider->valueLabel.getProperties().set ("fontHeight", valueTextHeight);
    }
    label.getProperties().set ("textDark", true);
    label.getProperties().set ("fontHeight", 12);
    parent.addAndMakeVisible (label);
    parent.addAndMakeVisible (control);
}
} // namespace PanelHelpers
