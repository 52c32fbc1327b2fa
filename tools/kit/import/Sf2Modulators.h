#pragma once

#include <cstdint>
#include <vector>

/** The SoundFont modulators that set a zone's attenuation and filter from the velocity and the
    key, as the common players apply them: the format's default velocity modulator unless the
    instrument replaces it, the instrument's own (a zone's replacing its global zone's alike), and
    the preset's added on top. The format's default velocity-to-cutoff modulator moves nothing in
    the players the files are voiced on (FluidSynth 2.3 renders every velocity of an unmodulated
    filter alike), so it is not counted. */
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

/** What the zone's modulators add to a generator at the velocity and key, in the generator's
    units (cents for the filter's cutoff and the modulation envelope's reach, centibels for its
    resonance). */
double sf2ModulatedAmount (const Sf2ZoneModulators& modulators, uint16_t destination, int velocity, int key);

/** The same for every key loKey..hiKey and velocity loVel..hiVel, key by key, the velocities of a
    key side by side: the modulators are gathered once, not once a cell. */
std::vector<double> sf2ModulatedAmounts (const Sf2ZoneModulators& modulators, uint16_t destination, int loKey,
                                         int hiKey, int loVel, int hiVel);
} // namespace kit::import
