#include "SourceReaders.h"

namespace kit::import
{
bool readSfz (const juce::File& file, SourceInstrument&, juce::String& error, const ProgressCallback&)
{
    error = file.getFullPathName() + ": SFZ import is not available yet";
    return false;
}
} // namespace kit::import
