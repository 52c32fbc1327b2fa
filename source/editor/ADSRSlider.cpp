/*
 * Makes a horizontal bar slider respond to vertical dragging and shows its value in a label on
 * top. A left press stores the starting value, and each drag event computes the new value from
 * that start and the total distance, so rounding does not build up. The label text is refreshed on
 * every paint.
 */
#include "ADSRSlider.h"

#include "EditorColours.h"
#include "TextFunctions.h"

ADSRSlider::ADSRSlider()
{
    valueLabel.setJustificationType (juce::Justification::centredLeft);
    // The label covers nearly the whole bar, so it must let the mouse through for drags to reach
    // the slider.
    valueLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (valueLabel);

    setSliderStyle (juce::Slider::LinearBar);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setPopupDisplayEnabled (false, false, this, 2000);
    getProperties().set ("outline", false);
    getProperties().set ("sliderColour", EditorColours::envelopeSliderColour);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

void ADSRSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (isEnabled())
            showValueEditor (e);
        return;
    }

    dragStartValue = (float) getValue();
}

void ADSRSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    auto dy = (double) juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    if (e.mods.isShiftDown())
        dy *= 0.25;

    // Screen y grows downwards, hence the minus: with a sensitivity of 250, dragging up 50 pixels
    // adds 0.2 of the slider's length, or 0.05 with shift held.
    const auto p = valueToProportionOfLength (dragStartValue) - dy / getMouseDragSensitivity();
    setValue (proportionOfLengthToValue (juce::jlimit (0.0, 1.0, p)), juce::sendNotificationAsync);
}

void ADSRSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);
    const auto value = getValue();
    // Children paint after their parent, so the label already shows this text in the same pass.
    valueLabel.setText (textFromValueFunction ? textFromValueFunction (value) : TextFunctions::defaultNumber (value),
                        juce::dontSendNotification);
}

void ADSRSlider::resized()
{
    juce::Slider::resized();
    valueLabel.setBounds (5, 0, juce::jmax (0, getWidth() - 5), getHeight());
}
