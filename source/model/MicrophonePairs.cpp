/*
 * Turns the mapping's microphone pairs into zero-based channel indices, in the order of their
 * nodes. Each pair runs through a chain of checks, and the first one it fails decides the message
 * added to the problems. Only an accepted pair claims its name and channels, so a refused one
 * never blocks a later pair.
 */
#include "MicrophonePairs.h"

#include "Identifiers.h"

#include <algorithm>

namespace MicrophonePairs
{
namespace
{
/** A channel's number as written (1 .. numChannels), or 0 when it is none of them. */
int channelNumber (const juce::var& value, int numChannels)
{
    const auto text = value.toString().trim();
    // At most three digits keep the conversion from overflowing. Signs and decimals are refused:
    // "+2" and "1.5" give 0, while " 2 " is trimmed and gives 2.
    if (text.isEmpty() || text.length() > 3 || ! text.containsOnly ("0123456789"))
        return 0;
    const auto number = text.getIntValue();
    return number >= 1 && number <= numChannels ? number : 0;
}
} // namespace

std::vector<MicrophonePair> read (const juce::ValueTree& mapping, int numChannels, juce::StringArray* problems)
{
    std::vector<MicrophonePair> pairs;
    std::vector<bool> used ((size_t) juce::jmax (0, numChannels), false);
    const auto refuse = [problems] (int index, const juce::String& name, const juce::String& why)
    {
        if (problems != nullptr)
            problems->add ("microphone pair " + juce::String (index + 1)
                           + (name.isNotEmpty() ? " \"" + name + "\"" : juce::String()) + ": " + why);
    };

    int index = 0;
    // Without a microphones node the loop runs over an invalid tree, which has no children, and
    // the result is empty.
    for (const auto& node : mapping.getChildWithName (Ids::microphones))
    {
        if (! node.hasType (Ids::pair))
            continue;
        // Refused pairs count too, but nodes of other types do not, so the number in a message is
        // the pair's place among the pairs.
        const auto at = index++;
        const auto name = node[Ids::name].toString().trim();
        const auto left = channelNumber (node[Ids::left], numChannels);
        const auto right = channelNumber (node[Ids::right], numChannels);
        const auto channelsText = "channels " + node[Ids::left].toString().quoted() + " and "
                                  + node[Ids::right].toString().quoted();

        // The order matters: a channel of 0 must be refused before used is indexed, where 0 - 1
        // would wrap to a huge index.
        if (name.isEmpty())
            refuse (at, name, "it has no name");
        else if (std::any_of (pairs.begin(), pairs.end(), [&] (const MicrophonePair& p) { return p.name == name; }))
            refuse (at, name, "another pair has that name");
        else if (left == 0 || right == 0)
            refuse (at, name,
                    channelsText + " are not both channels of the recordings (1 to " + juce::String (numChannels)
                        + ")");
        else if (left == right)
            refuse (at, name, "its two channels are one (" + juce::String (left) + ")");
        else if (used[(size_t) left - 1] || used[(size_t) right - 1])
            refuse (at, name, channelsText + ": a channel of an earlier pair");
        else
        {
            // Channels 1 and 2 as written are stored as 0 and 1.
            used[(size_t) left - 1] = used[(size_t) right - 1] = true;
            pairs.push_back ({ name, left - 1, right - 1 });
        }
    }
    return pairs;
}
} // namespace MicrophonePairs
