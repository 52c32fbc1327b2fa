/*
 * Decides a source's kind from its first 4096 bytes, falling back on the file's extension where
 * the content leaves it open. The tests run from the most definite to the loosest: folder, RIFF
 * form type, Decent Sampler preset or zip, then SFZ text. For a DLS form the top-level chunks are
 * walked as well, to tell GigaSampler files apart.
 */
#include "SourceKind.h"

#include "DecentPreset.h"
#include "RiffCheck.h"
#include "SourceReaders.h"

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
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // can hold.
    for (auto& c : lower)
        c = (char) std::tolower ((unsigned char) c);
    for (const auto* header : sfzHeaders)
        if (lower.find (header) != std::string::npos)
            return true;
    return false;
}
/** GigaStudio's top-level chunks: its groups list, its checksums, libgig's extension info. */
bool hasGigaSamplerChunks (juce::InputStream& in)
{
    in.setPosition (4);
    // The RIFF size leaves out its own 8-byte header, hence + 8. Going through uint32 keeps sizes
    // of 2 GB and more positive, and the file's real length caps a size that claims too much.
    const auto end = juce::jmin (in.getTotalLength(), (juce::int64) (juce::uint32) in.readInt() + 8);
    // Chunks begin after "RIFF", the size and the form type, 4 bytes each.
    juce::int64 position = 12;
    while (position + 12 <= end)
    {
        in.setPosition (position);
        char header[12] = {};
        in.read (header, 12);
        const auto size = (juce::int64) (juce::uint32) juce::ByteOrder::littleEndianInt (header + 4);
        if (std::memcmp (header, "3crc", 4) == 0 || std::memcmp (header, "einf", 4) == 0
            || (std::memcmp (header, "LIST", 4) == 0 && std::memcmp (header + 8, "3gri", 4) == 0))
            return true;
        position = nextChunkPosition (in, position + 8, size, end);
    }
    return false;
}
} // namespace

SourceKind sourceKindOf (const juce::File& source)
{
    if (source.isDirectory())
        return isDecentSamplerFolder (source) ? SourceKind::decentSampler : SourceKind::folder;

    juce::FileInputStream in (source);
    if (! in.openedOk())
        return SourceKind::unknown;
    char head[4096] = {};
    // A failed read counts as 0 bytes. No bytes pass isText, so in the SFZ test the extension
    // alone then decides.
    const auto got = (size_t) juce::jmax (0, in.read (head, (int) sizeof (head)));
    if (got >= 12 && std::memcmp (head, "RIFF", 4) == 0)
    {
        if (std::memcmp (head + 8, "sfbk", 4) == 0)
            return SourceKind::soundFont;
        if (std::memcmp (head + 8, "DLS ", 4) == 0)
            return hasGigaSamplerChunks (in) || source.hasFileExtension ("gig") ? SourceKind::gigaSampler
                                                                                : SourceKind::dls;
        return SourceKind::unknown;
    }
    // "PK" 3 4 opens a zip's first entry; "PK" 5 6 is how an archive without entries begins.
    if (decent::looksLikePreset (head, got)
        || (got >= 4 && std::memcmp (head, "PK", 2) == 0
            && ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6))))
        return SourceKind::decentSampler;
    if (looksLikeSfz (head, got) || (source.hasFileExtension ("sfz") && isText (head, got)))
        return SourceKind::sfz;
    return SourceKind::unknown;
}
} // namespace kit::import
