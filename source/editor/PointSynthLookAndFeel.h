#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The instrument's base look: Work Sans as the default typeface, the two-colour scheme, and
    fonts chosen from each component's styling properties ("fontHeight", "fontThin", …). */
class PointSynthLookAndFeel : public juce::LookAndFeel_V4
{
public:
    PointSynthLookAndFeel();

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getPopupMenuFont() override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;

    /** A boolean styling property, or the fallback when it is absent. */
    static bool flag (const juce::NamedValueSet& properties, const char* key, bool fallback = false);

    /** The font a component's styling properties describe. */
    juce::Font fontForProperties (const juce::NamedValueSet& properties) const;

    juce::Font regularFont;
    juce::Font thinFont;
};
