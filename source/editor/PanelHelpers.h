/*
 * Gives panels one way to bind sliders to parameters, choose their text conversion and fill in
 * labels.
 */
#pragma once

#include "TextFunctions.h"
#include "model/Identifiers.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Small helpers the panels share. */
namespace PanelHelpers
{
/** Binds the slider to the parameter; none when the parameter does not exist. */
inline std::unique_ptr<juce::SliderParameterAttachment> attach (juce::AudioProcessorValueTreeState& tree, const juce::Identifier& id,
                                                                juce::Slider& slider)
{
    // The attachment keeps references to the parameter and the slider, so the caller must destroy
    // it before either of them.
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

inline void useTimeTexts (juce::Slider& s) { setTexts (s, TextFunctions::timeTextFromValue, TextFunctions::timeValueFromText); }
inline void useDecibelTexts (juce::Slider& s) { setTexts (s, TextFunctions::decibelTextFromValue, TextFunctions::decibelValueFromText); }

inline void makeLabel (juce::Label& label, const juce::String& name, const juce::String& text)
{
    label.setName (name);
    label.setText (text, juce::dontSendNotification);
}
} // namespace PanelHelpers
