#pragma once

#include "SourceInstrument.h"

#include <cstdio>

namespace kit::import
{
/** A one-line progress bar on stderr, drawn only when stderr is a terminal. */
class ProgressBar
{
public:
    explicit ProgressBar (std::FILE* stream = stderr);
    ~ProgressBar();

    void update (const juce::String& stage, double fraction);
    ProgressCallback callback();

private:
    std::FILE* stream;
    bool enabled;
    juce::String lastStage;
    int lastCells = -1;
    bool drawn = false;
};
} // namespace kit::import
