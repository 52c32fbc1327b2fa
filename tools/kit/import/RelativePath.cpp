/*
 * Resolves a written path one name at a time directly in the caller's list, so a false return can
 * leave that list partly changed.
 */
#include "RelativePath.h"

namespace kit::import
{
namespace
{
bool namesADrive (const juce::String& path)
{
    return path.length() >= 2 && path[1] == ':';
}
} // namespace

bool walkRelativePath (juce::StringArray& parts, const juce::String& path)
{
    const auto p = path.replaceCharacter ('\\', '/');
    if (p.startsWithChar ('/') || namesADrive (p))
        return false;
    for (const auto& part : juce::StringArray::fromTokens (p, "/", ""))
    {
        // Empty names come from doubled or trailing slashes: "a//b/" adds only a and b.
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..")
        {
            if (parts.isEmpty())
                return false;
            parts.remove (parts.size() - 1);
            continue;
        }
        parts.add (part);
    }
    return ! namesADrive (parts.joinIntoString ("/"));
}
} // namespace kit::import
