#include "SourceKind.h"

#include <cctype>
#include <cstring>
#include <string>

namespace kit::import
{
namespace
{
/** Headers that open an SFZ file's sections. */
const char* const sfzHeaders[] = { "<region>", "<group>", "<control>", "<global>", "<master>", "<curve>" };

/** Text, by bytes: no zero among them. */
bool isText (const char* bytes, size_t size)
{
    return std::memchr (bytes, 0, size) == nullptr;
}

bool looksLikeSfz (const char* bytes, size_t size)
{
    if (! isText (bytes, size))
        return false;
    std::string lower (bytes, size);
    for (auto& c : lower)
        c = (char) std::tolower ((unsigned char) c);
    for (const auto* header : sfzHeaders)
        if (lower.find (header) != std::string::npos)
            return true;
    return false;
}
} // namespace

SourceKind sourceKindOf (const juce::File& source)
{
    if (source.isDirectory())
        return SourceKind::folder;

    juce::FileInputStream in (source);
    if (! in.openedOk())
        return SourceKind::unknown;
    char head[4096] = {};
    const auto got = (size_t) juce::jmax (0, in.read (head, (int) sizeof (head)));
    if (got >= 12 && std::memcmp (head, "RIFF", 4) == 0)
    {
        if (std::memcmp (head + 8, "sfbk", 4) == 0)
            return SourceKind::soundFont;
        if (std::memcmp (head + 8, "DLS ", 4) == 0)
            return SourceKind::downloadable;
        return SourceKind::unknown;
    }
    if (looksLikeSfz (head, got) || (source.hasFileExtension ("sfz") && isText (head, got)))
        return SourceKind::sfz;
    return SourceKind::unknown;
}
} // namespace kit::import
