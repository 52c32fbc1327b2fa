#pragma once

#include "model/Identifiers.h"

#include <array>

/** What a parameter drives on the instrument besides its own property on the settings node. */
enum class ParameterEffect
{
    none,
    layerVolume,      // the level of the layers named for the parameter
    voiceCompression, // rewrites both voice-compression settings from the two amounts
    loopMode          // the loop mode of the note layers' sampler points
};

struct ParameterInfo
{
    const juce::Identifier& id;
    ParameterEffect effect;
};

/** The instrument's parameters in host order, each with its side effect. Every other place
    (the layout, the bindings, the saved state, the editor) names parameters through this table's
    identifiers, so a parameter's route from host to engine can be read from here. */
const std::array<ParameterInfo, 21>& parameterTable();
