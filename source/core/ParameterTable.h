#pragma once

#include "model/Identifiers.h"

#include <array>

/** What a parameter drives on the instrument besides its own property on the settings node. */
enum class ParameterEffect
{
    none,
    layerVolume,      // the level of the layers named for the parameter
    voiceCompression, // rewrites both voice-compression settings from the two amounts
    loopMode,         // the loop mode of the note layers' sampler points
    tuning            // the tuning table of every key
};

/** How the host sees a parameter. */
enum class ParameterKind
{
    continuous,
    stepped,      // whole numbers from start to end
    choice,       // an index into `choices`
    syncedLength  // beats, powers of two from 1/16 to 16, written as the reverse mode asks
};

struct ParameterInfo
{
    const juce::Identifier& id;
    const char* name;
    ParameterKind kind;
    float start, end, interval, skew; // the legal range, as the host's normalised range maps it
    float defaultValue;
    std::array<const char*, 12> choices; // the texts of a choice, the unused ones null
    ParameterEffect effect;               // the setting it feeds besides the settings node's property
};

/** The instrument's parameters in host order: each one's id, name, range, default and what it
    feeds. The layout the host sees is built from it, and every other place (the bindings, the
    saved state, the editor) names parameters through its identifiers, so a parameter's route
    from host to engine can be read from here. */
constexpr size_t numParameters = 30;
const std::array<ParameterInfo, numParameters>& parameterTable();
