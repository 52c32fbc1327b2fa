#pragma once

#include <juce_core/juce_core.h>

/** A settings file in the framework's properties format (a PROPERTIES element of VALUE elements,
    each holding its value in "val" or, for a value that is XML, as a child element), read and
    written by our code. The framework's PropertiesFile would parse the file, and at every save
    each value that looks like XML, with its own parser, which outside text can hang; here both
    go through UntrustedXml, and files stay readable by either.

    A file that does not read is moved to "<name>.unreadable" (never over an earlier one) with a
    log line, before anything is written over it, so the user keeps it. Values are guarded by the
    property set's own lock; saving takes it. */
class SettingsFile : public juce::PropertySet
{
public:
    /** Reads the file at once (a missing file is an empty set). */
    explicit SettingsFile (const juce::File& file);

    /** Saves what changed. */
    ~SettingsFile() override;

    /** Writes every value (through a temporary file, so a crash never leaves half a file). */
    bool save();
    bool saveIfNeeded();
    bool needsToBeSaved() const;

    const juce::File& getFile() const { return file; }

protected:
    void propertyChanged() override;

private:
    const juce::File file;
    std::atomic<bool> needsWriting { false };

    JUCE_DECLARE_NON_COPYABLE (SettingsFile)
};
