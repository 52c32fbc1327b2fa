/*
 * Builds the instrument's parameter table once and finds entries in it by identifier. The first
 * call to parameterTable fills a function-local static, and later calls return the same array, so
 * references to its entries stay valid until the program shuts down. parameterInfo searches that
 * array and returns a reference into it, not a copy. Nothing here changes a row after it is built,
 * so reading the table from several threads needs no lock.
 */
#include "ParameterTable.h"

#include "InstrumentSettings.h"

#include <algorithm>

// Each row fills ParameterInfo by position, so its values must follow the struct's member order,
// and a new member belongs after the existing ones or in every row. Adding or removing a row means
// changing numParameters too: a missing row leaves the reference member `id` unbound and an extra
// one does not fit, and neither compiles. The skew sets what the middle of the host's control
// gives: for the velocity curve, 1 lies at (1 - 0.25) / (4 - 0.25) = 0.2 of the range, and 0.2 to
// the power 0.430677 is 0.5.
const std::array<ParameterInfo, numParameters>& parameterTable()
{
    using E = ParameterEffect;
    using K = ParameterKind;
    // Twelve null texts, for parameters that are not choices. Twelve is the length of the longest
    // list, the temperament keys; a shorter one leaves its tail null, so the five reverse texts
    // are followed by seven nulls.
    constexpr std::array<const char*, 12> none {};
    // Fills the absentValue position in rows that go on to give engineLowest. Sustain uses it: an
    // absent property reads the default 0 dB, while a present one is clamped to -100..0 although
    // the host stops at -60. Decay instead gives a real absent value, so a missing property reads
    // 0 and not 0.4. Test for it with std::isnan, as NaN equals nothing, itself included.
    constexpr float asHost = std::numeric_limits<float>::quiet_NaN(); // absent: the host's default

    // A row a parameter.
    // clang-format off
    static const std::array<ParameterInfo, numParameters> table { {
        { Ids::attack, "Attack", K::continuous, 0.002f, 5.0f, 0.0f, 0.3f, 0.0f, none, E::none },
        { Ids::decay, "Decay", K::continuous, 0.002f, 5.0f, 0.0f, 0.3f, 0.4f, none, E::none, 0.0f },
        { Ids::sustain, "Sustain", K::continuous, -60.0f, 0.0f, 0.0f, 2.5f, 0.0f, none, E::none, asHost, -100.0f },
        { Ids::release, "Release", K::continuous, 0.001f, 10.0f, 0.0f, 0.15f, 0.1f, none, E::none, 0.0f },
        { Ids::velsens, "Velocity Sensitivity", K::continuous, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f, none, E::none },
        { Ids::toneshift, "Tone Shift", K::stepped, -24.0f, 24.0f, 1.0f, 1.0f, 0.0f, none, E::none },
        { Ids::hammervol, "Hammer Volume", K::continuous, -60.0f, 20.0f, 0.0f, 2.0f, 0.0f, none, E::layerVolume },
        { Ids::pedalvol, "Pedal Volume", K::continuous, -60.0f, 20.0f, 0.0f, 2.0f, 0.0f, none, E::layerVolume },
        { Ids::noisevol, "Noise Volume", K::continuous, -60.0f, 20.0f, 0.0f, 2.0f, 0.0f, none, E::layerVolume },
        { Ids::notevol, "Note Volume", K::continuous, -60.0f, 20.0f, 0.0f, 2.0f, 0.0f, none, E::layerVolume },
        { Ids::outputvol, "Output Volume", K::continuous, -60.0f, 20.0f, 0.01f, 1.0f, 0.0f, none, E::none, asHost, -100.0f },
        { Ids::detunecents, "Detune", K::stepped, -1200.0f, 1200.0f, 1.0f, 1.0f, 0.0f, none, E::none },
        { Ids::reversesamplers, "Reverse", K::choice, 0.0f, 4.0f, 1.0f, 1.0f, 0.0f,
          { "off", "time", "note", "dotted", "triplet" }, E::voiceCompression },
        { Ids::reversesamplelength, "Reverse Length", K::continuous, 0.0f, 10.0f, 0.001f, 0.3f, 1.0f, none, E::none, 1.5f },
        { Ids::reversesamplelengthbpm, "Reverse Length Synced", K::syncedLength, 0.0625f, 32.0f, 0.0f, 1.0f, 0.25f, none, E::none, 1.0f },
        { Ids::midichannel, "Midi Channel", K::stepped, 0.0f, 16.0f, 1.0f, 1.0f, 0.0f, none, E::none },
        { Ids::pitchbendrange, "Pitch Bend Range", K::stepped, 0.0f, 12.0f, 1.0f, 1.0f, 2.0f, none, E::none },
        { Ids::sampleoffset, "Sample Start", K::continuous, 0.0f, 3.0f, 0.01f, 1.0f, 0.0f, none, E::none },
        { Ids::forwardcompressamount, "Voice Compression Forward", K::continuous, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, none, E::voiceCompression },
        { Ids::reversecompressamount, "Voice Compression Reverse", K::continuous, 0.0f, 1.0f, 0.01f, 1.0f, 0.25f, none, E::voiceCompression },
        { Ids::loop, "Loop Tails", K::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f,
          { "loop tails off", "loop tails on", "loop tails ping-pong" }, E::loopMode },
        { Ids::pedalmode, "Pedal", K::choice, 0.0f, 2.0f, 1.0f, 1.0f, 0.0f, { "switch", "switch, catches", "continuous" }, E::none },
        { Ids::softpedal, "Soft Pedal", K::continuous, 0.0f, 12.0f, 0.1f, 1.0f, InstrumentSettings::defaultSoftPedalDepth, none, E::none },
        { Ids::resonance, "Resonance", K::continuous, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, none, E::none },
        // Exponent on the velocity: 1 (linear) in the middle of the range, 2 the SoundFont response.
        { Ids::velocitycurve, "Velocity Curve", K::continuous, 0.25f, 4.0f, 0.01f, 0.430677f, 1.0f, none, E::none },

        // Tuning: A4 in Hz, the temperament and its key, the octaves' stretch (0 off, 1 a concert grand's).
        { Ids::referencepitch, "Reference Pitch", K::continuous, 400.0f, 480.0f, 0.1f, 1.0f, 440.0f, none, E::tuning },
        { Ids::temperament, "Temperament", K::choice, 0.0f, 5.0f, 1.0f, 1.0f, 0.0f,
          { "equal", "Werckmeister III", "Kirnberger III", "Vallotti", "1/4-comma meantone", "just (5-limit)" }, E::tuning },
        { Ids::temperamentkey, "Temperament Key", K::choice, 0.0f, 11.0f, 1.0f, 1.0f, 0.0f,
          { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" }, E::tuning },
        { Ids::stretch, "Stretch", K::continuous, 0.0f, 1.0f, 0.01f, 1.0f, 0.0f, none, E::tuning },
        // Note voices: the instrument's 64 by default, up to 256 for long pedalled passages.
        { Ids::polyphony, "Polyphony", K::stepped, 16.0f, 256.0f, 1.0f, 1.0f,
          (float) InstrumentSettings::defaultPolyphony, none, E::none },
    } };
    // clang-format on

    return table;
}

const ParameterInfo& parameterInfo (const juce::Identifier& id)
{
    const auto& table = parameterTable();
    // A linear search over thirty rows, comparing identifiers and not display names.
    const auto* found = std::find_if (table.begin(), table.end(),
                                      [&] (const ParameterInfo& info) { return info.id == id; });
    // An unknown id stops a debug build here. Elsewhere the first row, attack, is returned, so
    // that the end iterator is not dereferenced and the caller still gets a valid reference.
    jassert (found != table.end());
    return found != table.end() ? *found : table.front();
}
