/*
 * Draws the controls as flat rectangles in two colours, with each component's properties
 * ("isDark", "centred", "sliderColour" and so on) choosing the variant. The constructor sets the
 * default colours, and the button and bubble drawing picks them up again through the component or
 * the background passed in. PianoSlider and the settings panel write some of these properties, so
 * a renamed key must change on both sides. Nothing is cached between calls: each paint reads the
 * properties afresh, and a change shows at the next repaint.
 */
#include "PianoLookAndFeel.h"

#include "EditorColours.h"
#include "PianoSlider.h"

#include <cmath>

PianoLookAndFeel::PianoLookAndFeel()
{
    // This default is static in JUCE, so it reaches fonts throughout the program, not just this
    // look. At 1.0 text is never squeezed horizontally to fit.
    juce::Font::setDefaultMinimumHorizontalScaleFactor (1.0f);

    setColour (juce::BubbleComponent::outlineColourId, lightColour);
    setColour (juce::BubbleComponent::backgroundColourId, darkColour);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::TextButton::buttonColourId, lightColour);
    setColour (juce::TextButton::buttonOnColourId, darkColour);
    setColour (juce::TextButton::textColourOffId, darkColour);
    setColour (juce::TextButton::textColourOnId, lightColour);
    setColour (juce::TextEditor::textColourId, lightColour);
    setColour (juce::CaretComponent::caretColourId, lightColour);
    setColour (juce::ToggleButton::tickDisabledColourId, lightColour);
    setColour (juce::ToggleButton::tickColourId, darkColour);
}

void PianoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background, bool, bool)
{
    // Set while painting, so a button gives up keyboard focus once it has been drawn with this
    // look.
    button.setWantsKeyboardFocus (false);
    g.setColour (background);
    g.fillRect (0, 0, button.getWidth(), button.getHeight());

    // The divider is one dark column, so it is drawn only over the light, untoggled background.
    // The colour test is exact: a button with a background of its own gets no divider.
    if (flag (button.getProperties(), "borderRight") && background == lightColour)
    {
        g.setColour (darkColour);
        g.fillRect (button.getWidth() - 1, 0, 1, button.getHeight());
    }
}

juce::Font PianoLookAndFeel::getTextButtonFont (juce::TextButton& button, int) { return fontForProperties (button.getProperties()); }

void PianoLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    // For text editors "isDark" means dark content on a light ground, hence the light fill.
    g.fillAll (flag (editor.getProperties(), "isDark") ? lightColour : darkColour);
}

void PianoLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (flag (editor.getProperties(), "isDark") ? darkColour : lightColour);

    // A typed-value field gets a full frame. Other editors get an underline: the rectangle starts
    // on the last row, so its top edge is the part that falls inside the component.
    if (dynamic_cast<ValueTextEditor*> (&editor) != nullptr)
        g.drawRect (0, 0, width, height, 1);
    else
        g.drawRect (0, height - 1, width, height, 1);
}

void PianoLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>&,
                                   const juce::Rectangle<float>& body)
{
    // The tip is ignored, so the bubble is a plain framed box without an arrow.
    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillRect (body);
    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.drawRect (body, 1.0f);
}

void PianoLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float, float,
                                         juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearBar && style != juce::Slider::LinearBarVertical)
        return;

    const auto& props = slider.getProperties();
    const auto base = flag (props, "isDark") ? darkColour : lightColour;
    const auto contrast = base == darkColour ? lightColour : darkColour;
    const auto* colourText = props.getVarPointer ("sliderColour");
    // Without a "sliderColour" the bar takes the base colour, passed through its string form so
    // that both cases share one parser.
    const auto fill = juce::Colour::fromString (colourText != nullptr ? colourText->toString() : base.toString());
    const bool outline = flag (props, "outline", true);
    const bool centred = flag (props, "centred");
    const auto maximum = slider.getMaximum();
    // A centred bar takes its length from value / maximum, which presumes a range symmetric about
    // zero. A maximum of 0 would divide by zero, so it counts as ratio 0.
    const auto ratio = centred && maximum != 0.0 ? slider.getValue() / maximum : 0.0;

    // The value may come from anywhere (a host, a state, typed text): what is drawn stays inside
    // the bar whatever it is.
    const auto v = std::isfinite (ratio) ? juce::jlimit (-1.0, 1.0, ratio) : 0.0;
    const auto along = style == juce::Slider::LinearBar ? juce::Range<float> ((float) x, (float) (x + width))
                                                        : juce::Range<float> ((float) y, (float) (y + height));
    sliderPos = std::isfinite (sliderPos) ? along.clipValue (sliderPos) : along.getStart();

    const auto drawOutline = [&]
    {
        if (outline)
        {
            g.setColour (base);
            g.drawRect (x, y, width, height, 1);
        }
    };

    if (style == juce::Slider::LinearBar)
    {
        g.setColour (contrast);
        g.fillRect (x, y, width, height);

        if (! centred)
        {
            g.setColour (fill);
            g.fillRect (x, y, (int) sliderPos - 1, height);
            drawOutline();
            return;
        }

        drawOutline();
        // With x = 0, width 200 and v = 0.5, d is 50 and the bar runs from 100 to 150. With v =
        // -0.5 it starts at 50 and is 51 wide, so it still covers the centre column. Within one
        // pixel of zero a single column marks the centre.
        const auto d = v * 0.5 * width;
        const auto cx = width * 0.5 + x;
        g.setColour (fill);
        if (d > 1.0)
            g.fillRect ((int) cx, 1, (int) d, height - 1);
        else if (d < -1.0)
            g.fillRect ((int) ((int) cx + d), 1, 1 - (int) d, height - 1);
        else
            g.fillRect ((int) cx, 1, 1, height - 1);
        return;
    }

    if (! centred)
    {
        // The fill covers the whole bar first, then the contrast colour hides the part above the
        // slider position, so the bar appears to grow from the bottom. The outline comes last or
        // these fills would cover it.
        g.setColour (fill);
        g.fillRect (x, y, width, height);
        g.setColour (contrast);
        g.fillRect (x, y, width, (int) sliderPos - 1);
        drawOutline();
        return;
    }

    g.setColour (contrast);
    g.fillRect (x, y, width, height);
    drawOutline();
    // Screen y grows downwards, so the sign is flipped: positive values give a negative d and rise
    // from the centre. With y = 0, height 100 and v = 0.5, d is -25 and the bar starts at row 24.
    const auto d = v * 0.5 * -height;
    const auto cy = height * 0.5 + y;
    g.setColour (fill);
    if (d > 0.0)
        g.fillRect (1, (int) cy, width - 1, (int) (d + 1.0));
    else if (d < 0.0)
        g.fillRect (1, (int) (cy + d - 1.0), width - 1, (int) (-d - 1.0));
    else
        g.fillRect (juce::Rectangle<float> (1.0f, (float) cy, (float) width - 1.0f, 1.0f));
}

int PianoLookAndFeel::getSliderPopupPlacement (juce::Slider&) { return 0; }

void PianoLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path&, juce::Image&)
{
    // Here "isDark" selects a dark ground, the reverse of its sense for text editors. The flag is
    // read from the box, not from its content.
    g.fillAll (flag (box.getProperties(), "isDark") ? darkColour : lightColour);
}

// CallOutBox uses the larger of this border and its arrow size, so the box hugs its content only
// if the arrow size is zero too, as PianoSlider::showValueEditor sets it.
int PianoLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox&) { return 0; }
float PianoLookAndFeel::getCallOutBoxCornerSize (const juce::CallOutBox&) { return 0.0f; }
