/*
 * Reduces a region list to one key-switch articulation and names what that leaves out. A first
 * pass collects the switch keys and notes which other switch opcodes occur, and only then are
 * regions erased, because the erased ones can no longer be asked when the warnings are written.
 */
#include "SfzSwitches.h"

#include <algorithm>
#include <set>

namespace kit::import::sfz
{
namespace
{
juce::String keyList (const std::set<int>& keys)
{
    juce::StringArray names;
    for (const int k : keys)
        names.add (juce::String (k));
    // Fourteen keys print as the first twelve and `...`; removeRange takes a count, which JUCE
    // limits to the entries present.
    if (names.size() > 12)
        names.removeRange (12, names.size()), names.add ("...");
    return names.joinIntoString (" ");
}
} // namespace

void keepDefaultArticulation (std::vector<Region>& regions, Unexpressed& unexpressed)
{
    std::set<int> switchKeys;
    int chosen = -1;
    bool down = false, previous = false, up = false;
    for (const auto& region : regions)
    {
        const auto& o = region.opcodes;
        if (has (o, "sw_last"))
            if (const int k = keyValue (opcode (o, "sw_last")); k >= 0)
                switchKeys.insert (k);
        // The first readable sw_default wins; a -1 from keyValue leaves the search open for the
        // next region.
        if (chosen < 0 && has (o, "sw_default"))
            chosen = keyValue (opcode (o, "sw_default"));
        down = down || has (o, "sw_down");
        previous = previous || has (o, "sw_previous");
        up = up || has (o, "sw_up");
    }

    // With sw_last keys 24 and 26 but sw_default=36, no switched region would match, so the lowest
    // key, 24, is chosen.
    if (! switchKeys.empty() && (chosen < 0 || switchKeys.count (chosen) == 0))
        chosen = *switchKeys.begin();

    const auto keep = [&] (const Region& region)
    {
        const auto& o = region.opcodes;
        if (has (o, "sw_down") || has (o, "sw_previous"))
            return false;
        return ! has (o, "sw_last") || keyValue (opcode (o, "sw_last")) == chosen;
    };
    regions.erase (std::remove_if (regions.begin(), regions.end(), [&] (const Region& r) { return ! keep (r); }),
                   regions.end());

    if (switchKeys.size() > 1)
    {
        // `chosen` is in the set at this point, so what remains is the list of keys left out.
        switchKeys.erase (chosen);
        unexpressed.add ("key switches (sw_last): the articulation of key " + juce::String (chosen)
                         + " is imported, those of keys " + keyList (switchKeys) + " are not");
    }
    if (down)
        unexpressed.add ("sw_down (regions that play while a switch key is held; left out)");
    if (previous)
        unexpressed.add ("sw_previous (regions that play after a given note; left out)");
    if (up)
        unexpressed.add ("sw_up (played as with the switch key up)");
}

void nameSilencingGroups (const std::vector<Region>& regions, Unexpressed& unexpressed)
{
    for (const auto& region : regions)
        if (has (region.opcodes, "off_by"))
        {
            unexpressed.add ("group/off_by (sounds that silence others)");
            // One off_by is enough, as the warning names no region.
            return;
        }
}
} // namespace kit::import::sfz
