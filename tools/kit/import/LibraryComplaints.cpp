/*
 * Captures std::cerr text by swapping its stream buffer, then splits it into lines on request.
 */
#include "LibraryComplaints.h"

#include <iostream>

namespace kit::import
{
// Needs buffer declared before previous, so it exists here.
LibraryComplaints::LibraryComplaints() : previous (std::cerr.rdbuf (buffer.rdbuf())) {}

LibraryComplaints::~LibraryComplaints()
{
    // Members die after this body, so std::cerr never points at a destroyed buffer.
    std::cerr.rdbuf (previous);
}

juce::StringArray LibraryComplaints::lines() const
{
    juce::StringArray out;
    out.addLines (juce::String (buffer.str()));
    out.removeEmptyStrings();
    return out;
}
} // namespace kit::import
