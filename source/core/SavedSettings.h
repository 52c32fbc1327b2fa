#pragma once

#include "model/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** What an instance saves and restores: one value per parameter and the few settings that are
    not parameters. Plain data, so any thread may build, copy or write it; it is read from a saved
    "settings" element and written back as one. */
struct SavedSettings
{
    /** Denormalised, finite and legal, in the order of parameterTable(). */
    std::array<float, numParameters> values {};

    /** Relative path of the sample set saved with the state; empty when there is none. */
    juce::String loadedMapping;

    /** Carried along unchanged; void when the source had none. */
    juce::var noteSearchMode;
    juce::var globalADSR;
    bool hasGlobalADSR = false;

    /** The Scala scale and keyboard mapping in use: where each was loaded from and its text, so
        that a project opens with them where the files are missing. Empty: none. */
    struct ScalaFiles
    {
        juce::String scalePath, scaleText, mappingPath, mappingText;
        bool operator== (const ScalaFiles& o) const
        {
            return scalePath == o.scalePath && scaleText == o.scaleText && mappingPath == o.mappingPath && mappingText == o.mappingText;
        }
    } scala;

    /** The parameters' defaults and nothing else. */
    static SavedSettings defaults (const juce::AudioProcessorValueTreeState& parameters);

    /** Reads the keys the instrument knows from a "settings" element and drops the rest. A
        parameter that is missing, or not a finite number (text that starts with none, empty, NaN,
        an infinity), takes its default; a finite number beyond its range, the nearer end. */
    static SavedSettings fromXml (const juce::XmlElement& element, const juce::AudioProcessorValueTreeState& parameters);

    /** The "settings" element as the instrument has always saved it: every parameter, then
        "useGlobalADSR" and the two voice-compression copies, then the non-parameter settings. */
    std::unique_ptr<juce::XmlElement> toXml() const;

    float valueOf (const juce::Identifier& id) const;
};
