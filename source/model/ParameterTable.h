#pragma once

#include "Identifiers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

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
    stepped,     // whole numbers from start to end
    choice,      // an index into `choices`
    syncedLength // beats, powers of two from 1/16 to 16, written as the reverse mode asks
};

struct ParameterInfo
{
    const juce::Identifier& id;
    const char* name;
    ParameterKind kind;
    float start, end, interval, skew; // the legal range, as the host's normalised range maps it
    float defaultValue;
    std::array<const char*, 12> choices; // the texts of a choice, the unused ones null
    ParameterEffect effect;              // the setting it feeds besides the settings node's property

    /** What the engine's setting reads while its property is absent, where that is not the host's
        default (NaN: the same). The settings node has always read these without the property, so
        a bare synthesizer and a node a state emptied keep their meaning. */
    float absentValue = std::numeric_limits<float>::quiet_NaN();

    /** The lowest value the engine's setting reads, where it reaches below the host's range (NaN:
        the range's start). The levels in decibels read down to -100, at and below which they
        silence, as the settings node has always been read. */
    float engineLowest = std::numeric_limits<float>::quiet_NaN();

    /** What a cached setting bound to the parameter needs (see ConstrainedCachedValue): its
        property, the parameter's default while the property is absent, and the parameter's range
        for a property that is present, so that whatever wrote the settings node (a tool, a copied
        tree) the engine reads a value the host could have set: beyond the range, the nearer end. */
    const juce::Identifier& property() const noexcept { return id; }

    template <typename T>
    T fallbackAs() const noexcept
    {
        const float value = std::isnan (absentValue) ? defaultValue : absentValue;
        if constexpr (std::is_enum_v<T>)
            return static_cast<T> ((int) value);
        else
            return (T) value;
    }

    template <typename T>
    std::function<T (T)> constrainer() const
    {
        if constexpr (std::is_enum_v<T>)
            return [low = (int) start, high = (int) end] (T v)
            { return static_cast<T> (std::clamp (static_cast<int> (v), low, high)); };
        else
            return [low = (T) (std::isnan (engineLowest) ? start : engineLowest), high = (T) end] (T v)
            { return std::clamp (v, low, high); };
    }
};

/** The instrument's parameters in host order: each one's id, name, range, default and what it
    feeds. The layout the host sees is built from it, the settings the engine reads are bound
    through it (so a setting and its parameter share one default), and every other place (the
    bindings, the saved state, the editor) names parameters through its identifiers, so a
    parameter's route from host to engine can be read from here. */
constexpr size_t numParameters = 30;
const std::array<ParameterInfo, numParameters>& parameterTable();

/** The table's entry for a parameter id; the id must be one of the table's. */
const ParameterInfo& parameterInfo (const juce::Identifier& id);
