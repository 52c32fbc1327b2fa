#pragma once

#include <juce_core/juce_core.h>
#include <sstream>

namespace kit::import
{
/** Gathers what a reading library writes to standard error while this lives: libgig reports each
    value of a SoundFont it clamps to the format's range, hundreds of lines for common fonts, which
    the import condenses rather than letting them bury its own messages. For the importing thread
    only (it swaps std::cerr's buffer). */
class LibraryComplaints
{
public:
    LibraryComplaints();
    ~LibraryComplaints();

    /** The lines written so far, without empty ones. */
    juce::StringArray lines() const;

private:
    std::stringstream buffer;
    std::streambuf* previous = nullptr;
};
} // namespace kit::import
