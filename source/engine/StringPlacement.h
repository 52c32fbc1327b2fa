#pragma once

#include "model/SamplerSoundPoint.h"

#include <array>
#include <vector>

/** Where each key sits in a set's stereo image, so that its sympathetic string rings there too:
    the right channel's share of the power of the key's "Note On" recordings over their first
    half second (a streamed recording's frames kept from the open), 0 (left) .. 1 (right). Keys
    with no recording of their own take the share between their recorded neighbours; a mono set,
    or one with none, is centred (0.5). */
namespace StringPlacement
{
using Shares = std::array<float, 128>;

/** Reads the points' frames: on a thread that may (the loader's, once they are filled). */
Shares measure (const std::vector<SamplerSoundPoint::Ptr>& points);
} // namespace StringPlacement
