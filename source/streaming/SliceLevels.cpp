/*
 * Finds the RMS level of ranges of a monolith, from an XML cache entry when that fits the file as
 * it is now, else by one pass over the audio. The answer is all or nothing: a single unknown range
 * has every range asked for measured again. Fresh levels join those already known before the entry
 * is rewritten, so calls with different ranges add to one entry. Levels come back in the order of
 * the ranges.
 */
#include "SliceLevels.h"

#include "loading/DecodedMonolith.h"
#include "model/RmsAccumulator.h"
#include "model/UntrustedXml.h"

#include <cstring>
#include <map>

bool measureSliceLevels (const juce::File& monolith, const std::vector<juce::Range<int>>& ranges,
                         std::vector<float>& levels, const FlacDecoding::Progress& keepGoing)
{
    std::vector<juce::Range<juce::int64>> wide;
    for (const auto r : ranges)
        wide.emplace_back (r.getStart(), r.getEnd());

    RangeLevels measuring (wide);
    const auto stretch = [&measuring] (const float* const* channels, int numChannels, int numFrames)
    {
        measuring.add (channels, numChannels, numFrames);
        return true;
    };

    int numFrames = 0;
    // A pass that fails or is stopped leaves `levels` untouched here.
    if (! readMonolithInStretches (monolith, stretch, numFrames, keepGoing))
        return false;

    levels = measuring.getLevels();
    return true;
}

juce::File sliceLevelCacheFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    // A relative path is passed over just like an unset one.
    const auto base = juce::File::isAbsolutePath (xdg)
                          ? juce::File (xdg)
                          : juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".cache");
    return base.getChildFile ("quellin").getChildFile ("levels");
}

namespace
{
juce::File cacheFileFor (const juce::File& monolith)
{
    // Two paths may share a hash; the path kept inside the entry tells them apart.
    const auto path = monolith.getFullPathName();
    return sliceLevelCacheFolder().getChildFile (juce::String::toHexString (path.hashCode64()) + ".xml");
}

juce::String rangeKey (juce::Range<int> r)
{
    // Start and exclusive end, not the length: frames 100 to 249 give "100:250".
    return juce::String (r.getStart()) + ":" + juce::String (r.getEnd());
}

/** A level as its bits: written and read back without a rounding. */
juce::String levelText (float level)
{
    // 0.5 becomes "3f000000". The bits are unsigned, so widening them to 64 never adds leading f
    // digits.
    std::uint32_t bits;
    std::memcpy (&bits, &level, sizeof bits);
    return juce::String::toHexString ((juce::int64) bits);
}

bool levelFromText (const juce::String& text, float& level)
{
    // At most eight hex digits fit 32 bits, so the cast below loses nothing.
    if (text.isEmpty() || ! text.containsOnly ("0123456789abcdef") || text.length() > 8)
        return false;
    const auto bits = (std::uint32_t) text.getHexValue64();
    std::memcpy (&level, &bits, sizeof level);
    // Valid digits can still spell a NaN or a level out of range, such as "3fc00000" for 1.5.
    // Refusing it makes that range unknown, so it is measured again.
    return std::isfinite (level) && level >= 0.0f && level <= 1.0f;
}

/** What the cache knows of the monolith as it is now, by range. */
std::map<juce::String, float> knownLevels (const juce::File& monolith, const juce::String& size,
                                           const juce::String& modified)
{
    // Stays empty when the entry is absent, unreadable or of another state of the file, which
    // callers treat alike.
    std::map<juce::String, float> known;
    const auto cacheFile = cacheFileFor (monolith);
    if (cacheFile.existsAsFile())
        if (const auto xml = UntrustedXml::parseFile (cacheFile, UntrustedXml::mappingLimits))
            if (xml->hasTagName ("levels") && xml->getStringAttribute ("path") == monolith.getFullPathName()
                && xml->getStringAttribute ("size") == size && xml->getStringAttribute ("modified") == modified)
                for (const auto* e : xml->getChildWithTagNameIterator ("range"))
                    if (float level = 0.0f; levelFromText (e->getStringAttribute ("level"), level))
                        known[e->getStringAttribute ("frames")] = level;
    return known;
}

bool allKnown (const std::map<juce::String, float>& known, const std::vector<juce::Range<int>>& ranges,
               std::vector<float>& levels)
{
    // On false this holds only the levels before the first unknown range. An empty list of ranges
    // succeeds with no levels.
    levels.clear();
    for (const auto r : ranges)
    {
        const auto it = known.find (rangeKey (r));
        if (it == known.end())
            return false;
        levels.push_back (it->second);
    }
    return true;
}

juce::String sizeOf (const juce::File& monolith)
{
    return juce::String (monolith.getSize());
}
juce::String modifiedOf (const juce::File& monolith)
{
    return juce::String (monolith.getLastModificationTime().toMilliseconds());
}
} // namespace

bool readCachedSliceLevels (const juce::File& monolith, const std::vector<juce::Range<int>>& ranges,
                            std::vector<float>& levels)
{
    return allKnown (knownLevels (monolith, sizeOf (monolith), modifiedOf (monolith)), ranges, levels);
}

bool cachedSliceLevels (const juce::File& monolith, const std::vector<juce::Range<int>>& ranges,
                        std::vector<float>& levels, const FlacDecoding::Progress& keepGoing)
{
    const auto cacheFile = cacheFileFor (monolith);
    // Taken before the pass: if the monolith changes while it is measured, the entry carries the
    // old stamps and will not match later.
    const auto size = sizeOf (monolith);
    const auto modified = modifiedOf (monolith);

    auto known = knownLevels (monolith, size, modified);
    if (allKnown (known, ranges, levels))
        return true;

    if (! measureSliceLevels (monolith, ranges, levels, keepGoing))
        return false;

    // A range listed twice shares one key, and older ranges stay in the entry.
    for (size_t i = 0; i < ranges.size(); ++i)
        known[rangeKey (ranges[i])] = levels[i];

    juce::XmlElement root ("levels");
    root.setAttribute ("path", monolith.getFullPathName());
    root.setAttribute ("size", size);
    root.setAttribute ("modified", modified);
    for (const auto& [frames, level] : known)
    {
        auto* e = root.createNewChildElement ("range");
        e->setAttribute ("frames", frames);
        e->setAttribute ("level", levelText (level));
    }

    // Written beside and renamed over: a reader never sees half an entry.
    if (cacheFile.getParentDirectory().createDirectory())
    {
        juce::TemporaryFile temporary (cacheFile);
        if (root.writeTo (temporary.getFile()))
            temporary.overwriteTargetFileWithTemporary();
    }
    // True even when the entry could not be written, since the levels themselves are complete.
    return true;
}
