/*
 * Supplies colours and fonts for the components it draws, steered by named properties that the
 * components carry. The constructor loads two embedded typefaces and fills the colour table. After
 * that the font callbacks for labels, combo boxes, menus and slider popups all go through
 * fontForProperties, so a component changes its font by setting properties. Absent properties fall
 * back to defaults, which lets unstyled components work too.
 */
#include "PointSynthLookAndFeel.h"

#include "EditorColours.h"
#include "Resources.h"

namespace
{
juce::Typeface::Ptr embeddedTypeface (const char* name)
{
    int size = 0;
    const auto* data = Resources::getNamed (name, size);
    // A null result lets the constructor skip that typeface, and the font member keeps its
    // default.
    return data != nullptr ? juce::Typeface::createSystemTypefaceFor (data, (size_t) size) : nullptr;
}
} // namespace

bool PointSynthLookAndFeel::flag (const juce::NamedValueSet& properties, const char* key, bool fallback)
{
    const auto* v = properties.getVarPointer (key);
    return v != nullptr ? (bool) *v : fallback;
}

PointSynthLookAndFeel::PointSynthLookAndFeel()
{
    if (auto regular = embeddedTypeface ("WorkSansRegular_otf"))
    {
        // Also serves fonts that ask for the default sans serif by name, not just those built from
        // regularFont.
        setDefaultSansSerifTypeface (regular);
        regularFont = juce::Font (regular);
    }

    if (auto light = embeddedTypeface ("WorkSansLight_otf"))
        thinFont = juce::Font (light);

    setColour (juce::Slider::thumbColourId, lightColour);
    setColour (juce::Slider::trackColourId, EditorColours::sliderTrack);
    setColour (juce::Slider::backgroundColourId, EditorColours::sliderTrack);
    setColour (juce::ListBox::backgroundColourId, lightColour);
    setColour (juce::ListBox::textColourId, darkColour);
    setColour (juce::ComboBox::backgroundColourId, lightColour);
    setColour (juce::ComboBox::textColourId, darkColour);
    setColour (juce::ComboBox::outlineColourId, darkColour);
    setColour (juce::ComboBox::buttonColourId, darkColour);
    setColour (juce::ComboBox::arrowColourId, darkColour);
    setColour (juce::PopupMenu::backgroundColourId, lightColour);
    setColour (juce::PopupMenu::textColourId, darkColour);
    // The highlighted entry swaps the two colours of the other entries.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, darkColour);
    setColour (juce::PopupMenu::highlightedTextColourId, lightColour);
    setColour (juce::TabbedButtonBar::tabOutlineColourId, darkColour);
    setColour (juce::TabbedButtonBar::tabTextColourId, lightColour);
    setColour (juce::TabbedButtonBar::frontTextColourId, lightColour);
    setColour (juce::TabbedButtonBar::frontOutlineColourId, lightColour);
}

juce::Font PointSynthLookAndFeel::fontForProperties (const juce::NamedValueSet& properties) const
{
    if (flag (properties, "defaultFont"))
        return juce::Font();

    const auto* style = properties.getVarPointer ("fontStyle");
    const auto* height = properties.getVarPointer ("fontHeight");

    // The style holds juce::Font flags, where 2 is italic. The toolbar's version label sets style
    // 2 and height 14 without fontThin, so it gets the regular font, italic, at 14; with no
    // properties the result is regular, plain, at 12.
    return (flag (properties, "fontThin") ? thinFont : regularFont)
        .withStyle (style != nullptr ? (int) *style : 0)
        .withHeight (height != nullptr ? (float) (double) *height : 12.0f);
}

void PointSynthLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    g.setColour ((flag (box.getProperties(), "isDark", true) ? darkColour : lightColour).withAlpha ((juce::uint8) 0xCC));
    g.fillRect (0, 0, width, height);
}

juce::Font PointSynthLookAndFeel::getComboBoxFont (juce::ComboBox& box) { return fontForProperties (box.getProperties()); }

void PointSynthLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    bool darkText;
    // The text label inside a combo box has no styling of its own and follows the box's property.
    if (auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent()))
        darkText = ! flag (box->getProperties(), "isDark");
    else
        darkText = flag (label.getProperties(), "textDark");

    // Written on each paint, so a text colour set on a label elsewhere does not last. Setting an
    // unchanged colour triggers no repaint, which keeps this from repainting endlessly.
    label.setColour (juce::Label::textColourId, darkText ? darkColour : lightColour);

    if (flag (label.getProperties(), "backgroundDark"))
        g.fillAll (darkColour);

    juce::LookAndFeel_V4::drawLabel (g, label);
}

juce::Font PointSynthLookAndFeel::getLabelFont (juce::Label& label) { return fontForProperties (label.getProperties()); }
// The callback gets no component to read properties from, so the defaults apply.
juce::Font PointSynthLookAndFeel::getPopupMenuFont() { return fontForProperties ({}); }
juce::Font PointSynthLookAndFeel::getSliderPopupFont (juce::Slider& slider) { return fontForProperties (slider.getProperties()); }

juce::Label* PointSynthLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    auto font = label->getFont();
    if (font.getHeight() != 22.0f)
        font.setHeight (22.0f);
    // Adds italic to whatever flags the base font has instead of replacing them. The slider that
    // asked for the label takes ownership of it.
    label->setFont (font.withStyle (font.getStyleFlags() | juce::Font::italic));
    label->setJustificationType (juce::Justification::topLeft);
    return label;
}
