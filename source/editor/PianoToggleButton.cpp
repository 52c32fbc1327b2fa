/*
 * Turns a slider into a button that cycles through whole-number steps and draws the current step
 * as a shape. A press computes the next step from the slider's range and sets it synchronously, so
 * value listeners have run before the popup is shown. Painting reads the step back from the
 * slider's value, which is the only state kept here. The loop variant replaces the drawing with
 * icon glyphs and shares the stepping.
 */
#include "PianoToggleButton.h"

#include "EditorColours.h"
#include "IconDrawing.h"
#include "Resources.h"

#include <cmath>

namespace
{
/** The step a value stands for; what is no finite number stands for none. */
int stepOf (double value)
{
    // The clamp comes before the cast because converting a double outside int's range is
    // undefined; the cast drops the fraction, so 2.9 gives 2.
    return std::isfinite (value) ? (int) juce::jlimit (-1.0e6, 1.0e6, value) : 0;
}
} // namespace

PianoToggleButton::PianoToggleButton()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setPopupDisplayEnabled (true, true, nullptr, 2000);
}

int PianoToggleButton::nextValue (bool rightClick) const
{
    if (rightClick)
        return 0;

    const auto start = getMinimum();
    // Counts the steps, both ends included: a range of 0 to 4 gives 5, so 1 leads to 2 and 4 wraps
    // round to 0. A range with no width gives 1, and the result stays 0.
    const auto span = stepOf (juce::jmax (getMaximum(), start) - start) + 1;
    return (stepOf (getValue()) + 1) % juce::jmax (1, span);
}

void PianoToggleButton::mouseDown (const juce::MouseEvent& e)
{
    setValue (nextValue (e.mods.isRightButtonDown()), juce::sendNotificationSync);
    juce::Slider::mouseMove (e); // shows the value popup as hovering does
}

void PianoToggleButton::paint (juce::Graphics& g)
{
    const int v = stepOf (getValue());
    const auto off = getLookAndFeel().findColour (juce::ToggleButton::tickColourId);
    const auto on = getLookAndFeel().findColour (juce::ToggleButton::tickDisabledColourId);
    const auto fill = v == 0 ? off : on;
    const auto glyph = v == 0 ? on : off;
    const int w = getWidth(), h = getHeight();

    g.setColour (fill);
    g.fillRect (1, 1, w - 2, h - 1);
    if (v == 0)
    {
        g.setColour (on);
        g.drawRect (1, 1, w - 2, h - 2, 1);
    }

    g.setColour (glyph);
    const auto centre = juce::Point<float> ((float) w * 0.5f, (float) h * 0.5f);
    switch (v)
    {
        case 0:
        case 1:
            g.fillEllipse (juce::Rectangle<float> ((float) w * 0.5f, (float) h * 0.5f).withCentre (centre));
            break;
        case 2:
        {
            const int sw = (int) (w * 0.5), sh = (int) (h * 0.5);
            g.fillRect ((w - sw) / 2, (h - sh) / 2, sw, sh);
            break;
        }
        case 3:
            // A ring: the smaller ellipse is painted over the larger in the background colour. At
            // 50 pixels they measure about 27.8 and 12.5.
            g.fillEllipse (juce::Rectangle<float> ((float) w / 1.8f, (float) h / 1.8f).withCentre (centre));
            g.setColour (fill);
            g.fillEllipse (juce::Rectangle<float> ((float) w * 0.25f, (float) h * 0.25f).withCentre (centre));
            break;
        case 4:
        {
            juce::Path triangle;
            triangle.addTriangle ((float) (w / 2), (float) (h / 2 - h / 3), (float) (w / 2 + w / 3), (float) (h / 2 + h / 3),
                                  (float) (w / 2 - w / 3), (float) (h / 2 + h / 3));
            g.fillPath (triangle);
            break;
        }
        // A step above 4 leaves just the filled background.
        default: break;
    }
}

LoopButton::~LoopButton()
{
    // The typeface is shared, so another button that still needs it makes getIconTypeface create
    // it again.
    releaseIconTypeface();
}

void LoopButton::paint (juce::Graphics& g)
{
    const auto v = stepOf (getValue());
    g.fillAll (v > 0 ? lightColour : darkColour);
    g.setColour (lightColour);
    g.drawRect (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 2), 1);

    // Steps 0 and 1 share a glyph and differ by their swapped colours; from step 2 on the other
    // glyph is drawn.
    const juce::String glyph = juce::String::charToString ((juce::juce_wchar) (v < 2 ? 0xF021 : 0xF07E));
    const auto icon = getIconImage (glyph, 30.0f, v > 0 ? darkColour : lightColour, 2.0f);
    drawIcon (g, icon, getLocalBounds(), 2.0f);
}
