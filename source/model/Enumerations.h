#pragma once

#include "ValueConverters.h"

/** Loop behaviour of a sampler point's tail. */
enum class LoopMode : int
{
    loopOff = 0,
    loopOn = 1,
    loopPingPong = 2
};

/** How a layer picks a point for a played note. Codes other than 0 and 1 behave as nearest. */
enum class NoteSearchMode : int
{
    preferAbove = 0,
    preferBelow = 1,
    nearest = 2
};

/** Reversed playback of note-on samples; every nonzero code means reversed. */
enum class ReverseType : int
{
    off = 0,
    time = 1,
    note = 2,
    dotted = 3,
    triplet = 4
};

QUELLIN_INT_CODE_CONVERTER (LoopMode)
QUELLIN_INT_CODE_CONVERTER (NoteSearchMode)
QUELLIN_INT_CODE_CONVERTER (ReverseType)
