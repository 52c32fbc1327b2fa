#pragma once

/** A seam for tests of what a killed process leaves behind. */
namespace kit
{
/** The exit status of a process stopped at a step. */
constexpr int stoppedExitStatus = 86;

/** Ends the process at once, as a kill would (nothing is cleaned up, no destructor runs), when
    the environment variable QUELLIN_KIT_STOP_AT names this step. Tests set it in a child process
    to stop between any two steps of putting a set into place (placeSet's "staged", "monolith-in",
    "switched" and "retired"); nothing else ever sets it. */
void stopHereIfAsked (const char* step);
} // namespace kit
