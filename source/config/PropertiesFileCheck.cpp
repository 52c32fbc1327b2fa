/*
 * Decides whether a properties file may be handed to the framework and, if not, renames it out of
 * the way. One function returns the reason as text, empty meaning no objection; the other acts
 * only on a non-empty reason, so it has to run before the framework opens the file.
 */
#include "PropertiesFileCheck.h"

#include "model/UntrustedXml.h"

namespace PropertiesFileCheck
{
juce::String problemWith (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() == 0)
        return {};

    const auto xml = UntrustedXml::parseFile (file, UntrustedXml::propertiesFileLimits);
    if (xml == nullptr)
    {
        // The parse returns no reason, so the file is checked again for its text; one that passes
        // this check but did not parse is reported as "not XML".
        const auto problem = UntrustedXml::checkFile (file, UntrustedXml::propertiesFileLimits);
        return problem.isNotEmpty() ? problem : "not XML";
    }

    if (! xml->hasTagName ("PROPERTIES"))
        return "not a properties document";

    for (const auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        const auto text = value->getStringAttribute ("val");
        if (text.containsChar ('<'))
            if (const auto problem = UntrustedXml::check (text.toRawUTF8(), text.getNumBytesAsUTF8(), UntrustedXml::propertiesFileLimits);
                problem.isNotEmpty())
                return "value \"" + value->getStringAttribute ("name") + "\": " + problem;
    }

    return {};
}

void setAsideIfUnreadable (const juce::File& file)
{
    const auto problem = problemWith (file);
    if (problem.isEmpty())
        return;

    const auto kept = file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling();
    const bool moved = file.moveFileTo (kept);
    juce::Logger::writeToLog ("quellin: " + file.getFullPathName() + " could not be read (" + problem + "); "
                              + (moved ? "kept as " + kept.getFullPathName() : juce::String ("left in place")));
}
} // namespace PropertiesFileCheck
