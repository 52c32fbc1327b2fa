/*
 * Compares the step just reached with an environment variable and ends the process on a match.
 */
#include "StopPoints.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace kit
{
void stopHereIfAsked (const char* step)
{
    if (const char* asked = std::getenv ("QUELLIN_KIT_STOP_AT"); asked != nullptr && std::strcmp (asked, step) == 0)
        ::_exit (stoppedExitStatus);
}
} // namespace kit
