#pragma once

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
inline std::unique_ptr<juce::SliderParameterAttachment> attach (juce::AudioProcessorValueTreeState& tree, const juce::Identifier& id,
                                                                juce::Slider& slider)
{
    if (auto* parameter = tree.getParameter (id.toString()))
        return std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, nullptr);
    return nullptr;
}

inline void setTexts (juce::Slider& slider, juce::String (*toText) (double), double (*fromText) (const juce::String&))
{
    slider.textFromValueFunction = toText;
    slider.valueFromTextFunction = fromText;
}

inline void useTimeTexts (juce::Slider& s) { setTexts (s, TextFunctions::timeTextFromValue, TextFunctions::timeValueFromText); }
inline void useDecibelTexts (juce::Slider& s) { setTexts (s, TextFunctions::decibelTextFromValue, TextFunctions::decibelValueFromText); }

inline void makeLabel (juce::Label& label, const juce::String& name, const juce::String& text)
{
    label.setName (name);
    label.setText (text, juce::dontSendNotification);
}

/** A panel's label: its component name and its text. */
struct LabelText
{
    juce::Label& label;
    const char* name;
    const char* text;
};

inline void makeLabels (std::initializer_list<LabelText> labels)
{
    for (const auto& l : labels)
        makeLabel (l.label, l.name, l.text);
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
} // namespace PanelHelpers
