#include "RiffCheck.h"

namespace kit::import
{
namespace
{
bool walk (juce::InputStream& in, juce::int64 end, int depth, juce::String& error)
{
    while (in.getPosition() + 8 <= end)
    {
        char id[5] = {};
        in.read (id, 4);
        const auto size = (juce::int64) (juce::uint32) in.readInt();
        const auto start = in.getPosition();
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
            if (size < 8 || header < 8 || header > size || connections > (size - header) / 12)
            {
                error = "damaged: articulation at byte " + juce::String (start - 8) + " claims more than it holds";
                return false;
            }
        }
        else if ((juce::String (id) == "LIST" || juce::String (id) == "RIFF") && size >= 4 && depth < 8)
        {
            in.skipNextBytes (4);
            if (! walk (in, start + size, depth + 1, error))
                return false;
        }
        in.setPosition (start + size + (size & 1));
    }
    return true;
}
} // namespace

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
    if (size + 8 > in.getTotalLength())
    {
        error = "damaged: the file is shorter (" + juce::String (in.getTotalLength()) + " bytes) than its header says ("
                + juce::String (size + 8) + ")";
        return false;
    }
    in.skipNextBytes (4);
    return walk (in, size + 8, 0, error);
}
} // namespace kit::import
