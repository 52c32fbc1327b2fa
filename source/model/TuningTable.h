#pragma once

#include "ScalaFile.h"

#include <array>
#include <cstdint>
#include <optional>

/** What the instrument is tuned by: the reference A, a temperament in its key, the piano's
    stretch, or a Scala scale (with its keyboard mapping) in place of the temperament. */
struct TuningSettings
{
    double referenceHz = 440.0;
    int temperament = 0;  // Temperaments index; 0 equal
    int key = 0;          // 0 C .. 11 B
    double stretch = 0.0; // 0 off .. 1 the concert-grand curve

    std::optional<Scala::Scale> scale;     // set: replaces the temperament
    std::optional<Scala::Mapping> mapping; // with the scale only; none: Mapping::standard()
};

/** The pitch of every MIDI key. Plain data of fixed size: copied into slots allocated in advance,
    so the audio thread can read it without allocating. */
struct TuningTable
{
    /** Semitones each key sounds off its equal-tempered pitch at A4 = 440 Hz; 0 for every key is
        the instrument's tuning before it had these settings. */
    std::array<double, 128> offsets {};

    /** False for a key a keyboard mapping leaves out: it plays nothing. */
    std::array<bool, 128> mapped;

    /** Tells one published table from the one before it. */
    std::uint32_t serial = 0;

    TuningTable() { mapped.fill (true); }

    double frequency (int key) const noexcept;

    /** An offset in range for a key, 0 for one out of range. */
    double offset (int key) const noexcept { return key >= 0 && key < 128 ? offsets[(size_t) key] : 0.0; }
    bool isMapped (int key) const noexcept { return key < 0 || key >= 128 || mapped[(size_t) key]; }

    /** The table of the settings; every offset finite and within ±maxOffset. */
    static TuningTable compute (const TuningSettings& settings);

    static constexpr double maxOffset = 96.0;
};

/** The stretch of a piano's octaves, as Railsback measured it on tuned pianos: cents off equal
    temperament at full amount, 0 at A4, growing with the cube of the distance. In octaves x from
    A4: 1.5 x + 0.55 x^3 above it (A7 +19.4, C8 +23.8), -(0.5 |x| + 0.3 |x|^3) below (A1 -9.6,
    A0 -21.2). `amount` scales it: 0 off, 0.25 a gentle stretch, 1 a concert grand's. */
double stretchCents (int midiNote, double amount) noexcept;
