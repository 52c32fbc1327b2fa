#pragma once

#include <cstdint>
#include <vector>

/** The SoundFont modulators that set a zone's attenuation from the velocity and the key, as the
    common players apply them: the format's default velocity modulator unless the instrument
    replaces it, the instrument's own (a zone's replacing its global zone's alike), and the
    preset's added on top. */
namespace kit::import
{
struct Sf2Modulator
{
    uint16_t source = 0, destination = 0;
    int16_t amount = 0;
    uint16_t amountSource = 0, transform = 0;
};

struct Sf2ZoneModulators
{
    std::vector<Sf2Modulator> instrumentGlobal, instrumentZone, presetGlobal, presetZone;
};

/** The zone's level at each velocity 0..127 for the key, in decibels, from its attenuation
    modulators (centibels taken whole: players scale only the attenuation generator). */
std::vector<float> sf2VelocityDb (const Sf2ZoneModulators& modulators, int key);
} // namespace kit::import
