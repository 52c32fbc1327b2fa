/*
 * Looks up embedded data by name and keeps one icon typeface for the process behind a lock.
 */
#include "Resources.h"

#include "BinaryData.h"
#include "IconFontData.h"

#include <mutex>

namespace Resources
{
const void* getNamed (const char* name, int& sizeInBytes)
{
    sizeInBytes = 0;
    return BinaryData::getNamedResource (name, sizeInBytes);
}

juce::Image getImage (const char* name)
{
    int size = 0;
    const auto* data = getNamed (name, size);
    return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
}
} // namespace Resources

namespace
{
std::mutex iconLock;
juce::Typeface::Ptr iconTypeface;
} // namespace

juce::Typeface::Ptr getIconTypeface()
{
    // Held across both test and creation, so two threads asking at once cannot create two
    // typefaces.
    const std::lock_guard<std::mutex> lock (iconLock);

    if (iconTypeface == nullptr)
        iconTypeface = juce::Typeface::createSystemTypefaceFor (IconFontData::FontAwesome_ttf, IconFontData::FontAwesome_ttfSize);

    return iconTypeface;
}

void releaseIconTypeface()
{
    const std::lock_guard<std::mutex> lock (iconLock);
    // Drops just this reference; typefaces are reference counted, so current holders keep theirs.
    iconTypeface = nullptr;
}
