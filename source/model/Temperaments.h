#pragma once

#include <array>
#include <cstddef>

/** The historical temperaments (in the order of the temperament parameter's choices) a tuner sets a piano in, each as
   the twelve pitches of its scale in cents above its key, from the key upward. Equal temperament is the first. */
namespace Temperaments
{
constexpr int numTemperaments = 6;
using Pitches = std::array<double, 12>;

/** The temperament's twelve pitches (the first 0): equal temperament for an index out of range. */
const Pitches& pitches (int temperament) noexcept;

/** Cents a key's pitch class lies off equal temperament, in the temperament set in `key` (0 C ..
    11 B) and with A left where equal temperament has it, as a tuner who sets the temperament from
    the reference A leaves it. Exactly 0 for every key in equal temperament. */
double deviation (int temperament, int key, int midiNote) noexcept;
} // namespace Temperaments
