/*
 * Draws a stage name, a 40-cell bar and a percentage over the same terminal line, by starting each
 * draw with a carriage return. Output that is not a terminal gets nothing, not even the
 * destructor's closing newline.
 */
#include "ProgressBar.h"

#include <unistd.h>

namespace kit::import
{
ProgressBar::ProgressBar (std::FILE* s) : stream (s), enabled (isatty (fileno (s)) != 0) {}

ProgressBar::~ProgressBar()
{
    if (drawn)
        std::fputs ("\n", stream);
}

void ProgressBar::update (const juce::String& stage, double fraction)
{
    if (! enabled)
        return;

    constexpr int width = 40;
    const int cells = juce::jlimit (0, width, (int) (fraction * width + 0.5));
    // Fraction 0.5 gives 20 cells; a later 0.51 also gives 20 and is not drawn.
    if (cells == lastCells && stage == lastStage)
        return;

    lastCells = cells;
    lastStage = stage;
    drawn = true;
    const auto bar = juce::String::repeatedString ("#", cells) + juce::String::repeatedString ("-", width - cells);
    std::fprintf (stream, "\r%-10s [%s] %3d%%", stage.toRawUTF8(), bar.toRawUTF8(),
                  juce::roundToInt (fraction * 100.0));
    std::fflush (stream);
}

ProgressCallback ProgressBar::callback()
{
    // The callback holds this object's address, so the bar must outlive it.
    return [this] (const juce::String& stage, double fraction) { update (stage, fraction); };
}
} // namespace kit::import
