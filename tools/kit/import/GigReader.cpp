#include "SourceReaders.h"

namespace kit::import
{
bool readGig (const juce::File& file, const ImportOptions&, SourceInstrument&, juce::String& error, const ProgressCallback&)
{
    error = file.getFullPathName() + ": GigaSampler and DLS import is not available yet";
    return false;
}

bool listGig (const juce::File& file, juce::StringArray&, juce::String& error)
{
    error = file.getFullPathName() + ": GigaSampler and DLS import is not available yet";
    return false;
}
} // namespace kit::import
