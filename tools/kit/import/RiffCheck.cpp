/*
 * Checks the outer header first, then descends through nested lists from chunk header to chunk
 * header. The recursion and the padding lookup move one shared stream, so each next position is
 * worked out from a saved data start, not from where the stream stands. The names gathered on the
 * way decide at the end whether a SoundFont is complete.
 */
#include "RiffCheck.h"

#include <set>

namespace kit::import
{
namespace
{
/** The chunks a SoundFont must have, as "list/chunk": libgig reads them without looking first. */
const char* const soundFontChunks[] = { "INFO/ifil", "pdta/phdr", "pdta/pbag", "pdta/pmod", "pdta/pgen",
                                        "pdta/inst", "pdta/ibag", "pdta/imod", "pdta/igen", "pdta/shdr" };

/** Walks the chunks in [position, end); `seen` gathers "list/chunk" for the chunks of top-level lists. */
bool walk (juce::InputStream& in, juce::int64 end, int depth, const juce::String& listType,
           std::set<juce::String>& seen, juce::String& error)
{
    // Fewer than eight bytes cannot hold a chunk header, so such a tail is ignored.
    while (in.getPosition() + 8 <= end)
    {
        char id[5] = {};
        in.read (id, 4);
        // Going through unsigned keeps sizes of 2 GB and more positive.
        const auto size = (juce::int64) (juce::uint32) in.readInt();
        const auto start = in.getPosition();
        if (depth == 1)
            seen.insert (listType + "/" + juce::String (id));
        if (start + size > end)
        {
            error = "damaged: chunk \"" + juce::String (id) + "\" at byte " + juce::String (start - 8)
                    + " runs past its end";
            return false;
        }
        // The reader allocates an articulation's connections by the count it claims.
        if (juce::String (id) == "art1" || juce::String (id) == "artl" || juce::String (id) == "art2")
        {
            const auto header = size >= 8 ? (juce::int64) (juce::uint32) in.readInt() : 0;
            const auto connections = size >= 8 ? (juce::int64) (juce::uint32) in.readInt() : 0;
            // A connection takes 12 bytes: size 32 with header 8 has room for (32 - 8) / 12 = 2.
            // The earlier tests keep size - header from being negative.
            if (size < 8 || header < 8 || header > size || connections > (size - header) / 12)
            {
                error = "damaged: articulation at byte " + juce::String (start - 8) + " claims more than it holds";
                return false;
            }
        }
        else if ((juce::String (id) == "LIST" || juce::String (id) == "RIFF") && size >= 4 && depth < 8)
        {
            // The type's four bytes count toward size, so the children still end at start + size.
            // Lists met at depth 8 are stepped over unopened, which bounds the recursion.
            char type[5] = {};
            in.read (type, 4);
            if (! walk (in, start + size, depth + 1, juce::String (type), seen, error))
                return false;
        }
        in.setPosition (nextChunkPosition (in, start, size, end));
    }
    return true;
}
} // namespace

juce::int64 nextChunkPosition (juce::InputStream& in, juce::int64 dataStart, juce::int64 size, juce::int64 end)
{
    const auto after = dataStart + size;
    if ((size & 1) == 0 || after >= end)
        return after;
    // With data at 20 and size 5, a zero at byte 25 gives 26, anything else 25.
    in.setPosition (after);
    return in.readByte() == 0 ? after + 1 : after;
}

bool riffStructureIsSound (const juce::File& file, juce::String& error)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        error = "cannot open the file";
        return false;
    }

    char id[5] = {};
    in.read (id, 4);
    const auto size = (juce::int64) (juce::uint32) in.readInt();
    if (juce::String (id) != "RIFF" || size < 4)
    {
        error = "not a RIFF file";
        return false;
    }
    // The size field leaves out the eight bytes of id and size; bytes beyond size + 8 are
    // tolerated and not walked.
    if (size + 8 > in.getTotalLength())
    {
        error = "damaged: the file is shorter (" + juce::String (in.getTotalLength()) + " bytes) than its header says ("
                + juce::String (size + 8) + ")";
        return false;
    }
    char form[5] = {};
    in.read (form, 4);
    std::set<juce::String> seen;
    if (! walk (in, size + 8, 0, juce::String (form), seen, error))
        return false;

    if (juce::String (form) == "sfbk")
        for (const auto* chunk : soundFontChunks)
            if (seen.count (chunk) == 0)
            {
                error = "damaged: the SoundFont has no \""
                        + juce::String (chunk).fromFirstOccurrenceOf ("/", false, false) + "\" chunk in its \""
                        + juce::String (chunk).upToFirstOccurrenceOf ("/", false, false) + "\" list";
                return false;
            }
    return true;
}
} // namespace kit::import
