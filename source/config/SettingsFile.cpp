/*
 * Loads a settings file into the property set on construction and writes it back when something
 * has changed, at the latest in the destructor. Loading collects the values in a separate array,
 * and only a file that reads without a problem fills the set; otherwise the set stays empty. Each
 * change raises a flag, which a save lowers before it copies the values and raises again when
 * writing fails.
 */
#include "SettingsFile.h"

#include "model/UntrustedXml.h"

namespace
{
const char* const fileTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";

const auto asOneLine = juce::XmlElement::TextFormat().singleLine().withoutHeader();

/** Only text that starts with markup can be taken for XML, by us or by the framework. */
bool looksLikeXml (const juce::String& value) { return value.trimStart().startsWithChar ('<'); }

/** Reads the file's values; why it cannot be read, or empty. An XML value is kept as our own
    reading written out again, so what the framework may parse later is never outside text. */
juce::String read (const juce::File& file, juce::StringPairArray& values)
{
    if (! file.existsAsFile() || file.getSize() == 0)
        return {};

    juce::String problem;
    const auto document = UntrustedXml::parseFile (file, UntrustedXml::propertiesFileLimits, problem);
    if (document == nullptr)
        return problem;
    if (! document->hasTagName (fileTag))
        return "not a properties document";

    for (const auto* element : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;

        // The child-element form is turned back into one line of text, the form in which the set
        // holds its values.
        if (const auto* child = element->getFirstChildElement())
        {
            values.set (name, child->toString (asOneLine));
            continue;
        }

        const auto value = element->getStringAttribute (valueAttribute);
        if (! looksLikeXml (value))
        {
            values.set (name, value);
            continue;
        }

        const auto xml = UntrustedXml::parse (value.toRawUTF8(), value.getNumBytesAsUTF8(), UntrustedXml::propertiesFileLimits, problem);
        // One bad value rejects the whole file; skipping just that value would let the next save
        // drop it for good.
        if (xml == nullptr)
            return "value \"" + name + "\": " + problem;
        values.set (name, xml->toString (asOneLine));
    }

    return {};
}
} // namespace

SettingsFile::SettingsFile (const juce::File& f) : file (f)
{
    juce::StringPairArray values;
    const auto problem = read (file, values);

    if (problem.isEmpty())
    {
        // Written straight into the underlying array, because setValue would call propertyChanged
        // and mark a freshly read file as needing a save.
        for (const auto& key : values.getAllKeys())
            getAllProperties().set (key, values[key]);
        return;
    }

    const auto kept = file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling();
    const bool moved = file.moveFileTo (kept);
    juce::Logger::writeToLog ("quellin: " + file.getFullPathName() + " could not be read (" + problem + "); "
                              + (moved ? "kept as " + kept.getFullPathName() : juce::String ("left in place")));
}

SettingsFile::~SettingsFile() { saveIfNeeded(); }

void SettingsFile::propertyChanged() { needsWriting = true; }

bool SettingsFile::needsToBeSaved() const { return needsWriting; }

// True also when there was nothing to write, so false means a failed write.
bool SettingsFile::saveIfNeeded() { return ! needsWriting || save(); }

bool SettingsFile::save()
{
    // Never put in place of a folder (an empty one would be replaced without a word).
    if (file == juce::File() || file.isDirectory() || ! file.getParentDirectory().createDirectory())
        return false;

    juce::XmlElement document (fileTag);
    {
        const juce::ScopedLock sl (getLock());
        const auto& values = getAllProperties();
        // Lowered under the lock and before the copy: a change made once the lock is released
        // raises it again and is not lost.
        needsWriting = false;

        for (int i = 0; i < values.size(); ++i)
        {
            auto* element = document.createNewChildElement (valueTag);
            const auto value = values.getAllValues()[i];
            element->setAttribute (nameAttribute, values.getAllKeys()[i]);

            // A value that starts like XML but does not parse is kept as plain text in the
            // attribute.
            if (auto xml = looksLikeXml (value) ? UntrustedXml::parse (value, UntrustedXml::propertiesFileLimits) : nullptr)
                element->addChildElement (xml.release());
            else
                element->setAttribute (valueAttribute, value);
        }
    }

    if (document.writeTo (file, {}))
        return true;

    needsWriting = true;
    return false;
}
