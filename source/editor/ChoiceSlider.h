#pragma once

#include "ADSRSlider.h"

/** A bar over a parameter with a few named values: a click opens the list of them (a chevron
    says so), a right click types one as on the other bars. */
class ChoiceSlider : public ADSRSlider
{
public:
    ChoiceSlider();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The menu a click opens: one item per value, the current one ticked. */
    juce::PopupMenu createChoiceMenu();

    /** The chevron's area, at the bar's right end. */
    juce::Rectangle<float> getChevronArea() const;

    static constexpr int chevronWidth = 14;
};
