/*
 * Collects, once at construction, the files that a folder's mappings play and those they merely
 * name. Both queries then look only at these lists, so a mapping changed later is not seen until a
 * new object is built.
 */
#include "MonolithUse.h"

#include "loading/FileGuards.h"
#include "loading/MappingFile.h"
#include "model/Identifiers.h"
#include "model/UntrustedXml.h"

#include <algorithm>

namespace kit
{
MonolithUse::MonolithUse (const juce::File& folder)
{
    for (const auto& mapping : folder.findChildFiles (juce::File::findFiles, false, "*.kmap"))
    {
        named.push_back (mapping.withFileExtension ("flac"));
        if (const auto xml = UntrustedXml::parseFile (mapping, UntrustedXml::mappingLimits))
        {
            const auto root = juce::ValueTree::fromXml (*xml);
            named.push_back (folder.getChildFile (root[Ids::monolithpath].toString()));
            played.push_back (monolithFileFor (mapping, root));
        }
        else if (FileGuards::whyNotRegular (mapping).isEmpty()
                 && mapping.getSize() <= (juce::int64) UntrustedXml::mappingLimits.maxBytes)
        {
            // A mapping that cannot be parsed still claims the FLAC named like it, even if its
            // text never mentions that file.
            played.push_back (mapping.withFileExtension ("flac"));
            unreadTexts.add (mapping.loadFileAsString()); // perhaps one being written by hand
        }
    }
}

bool MonolithUse::isPlayed (const juce::File& file) const
{
    if (std::find (played.begin(), played.end(), file) != played.end())
        return true;
    // A plain substring match errs towards keeping files: a text that names "BigKit.flac" also
    // counts as playing "Kit.flac".
    for (const auto& text : unreadTexts)
        if (text.contains (file.getFileName()))
            return true;
    return false;
}

bool MonolithUse::isNamed (const juce::File& file) const
{
    return isPlayed (file) || std::find (named.begin(), named.end(), file) != named.end();
}
} // namespace kit
