/*
 * Renders a glyph into a square image, keeps it in the image cache and draws it scaled back to its
 * logical size.
 */
#include "IconDrawing.h"

#include "Resources.h"

juce::Image getIconImage (const juce::String& glyph, float size, juce::Colour colour, float scale)
{
    const auto n = (int) (size * scale);
    // The key uses the final pixel height, so size 12 at scale 2 and size 24 at scale 1 share one
    // image. Images share their pixels when copied, so callers must not draw into the result.
    const auto key = (juce::int64) (glyph + "@" + juce::String (n) + "@" + juce::String::toHexString ((int) colour.getARGB())).hashCode64();

    auto cached = juce::ImageCache::getFromHashCode (key);
    if (cached.isValid())
        return cached;

    const juce::Font font (getIconTypeface());
    const auto sized = font.withHeight ((float) n);
    // A glyph wider than its height enlarges the square, so that it is not cut off.
    const auto side = juce::jmax ((int) std::ceil (sized.getStringWidthFloat (glyph)), n);

    juce::Image image (juce::Image::ARGB, juce::jmax (1, side), juce::jmax (1, side), true);
    {
        juce::Graphics g (image);
        g.setColour (colour);
        g.setFont (sized);
        g.drawText (glyph, 0, 0, side, side, juce::Justification::centred, false);
    }

    juce::ImageCache::addImageToCache (image, key);
    return image;
}

void drawIcon (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area, float scale)
{
    // A 24 pixel image at scale 1.5 is drawn 16 wide; in an area 30 wide it starts 7 from the
    // left.
    const auto w = (int) ((float) image.getWidth() / scale), h = (int) ((float) image.getHeight() / scale);
    g.drawImage (image, area.getX() + (area.getWidth() - w) / 2, area.getY() + (area.getHeight() - h) / 2, w, h, 0, 0,
                 image.getWidth(), image.getHeight());
}
