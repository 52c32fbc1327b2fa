/*
 * Turns a mapping file on disk into a tree paired with its monolith's path. Each check returns an
 * empty entry as soon as it fails, so a filled entry had a valid tree and a monolith that existed
 * when looked for.
 */
#include "MappingFile.h"

#include "model/Identifiers.h"
#include "model/UntrustedXml.h"

juce::File monolithFileFor (const juce::File& mappingFile, const juce::ValueTree& root)
{
    // An empty name resolves to the parent folder itself, which existsAsFile() rejects, so it
    // takes the fallback too.
    const auto named = mappingFile.getParentDirectory().getChildFile (root[Ids::monolithpath].toString());

    // A missing or empty "monolithpath" falls back to the FLAC file named like the mapping.
    return named.existsAsFile() ? named : mappingFile.withFileExtension ("flac");
}

MappingEntry readMappingFile (const juce::File& mappingFile, const juce::File& sampleFolder)
{
    if (mappingFile.getFullPathName().isEmpty() || ! mappingFile.existsAsFile())
        return {};

    const auto xml = UntrustedXml::parseFile (mappingFile, UntrustedXml::mappingLimits);
    if (xml == nullptr)
        return {};

    auto root = juce::ValueTree::fromXml (*xml);
    if (! root.isValid())
        return {};

    const auto monolith = monolithFileFor (mappingFile, root);
    if (! monolith.existsAsFile())
        return {};

    root.setProperty (Ids::relativepath, mappingFile.getRelativePathFrom (sampleFolder), nullptr);
    return { root, monolith.getFullPathName() };
}
