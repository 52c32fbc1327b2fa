#pragma once

#include "model/Identifiers.h"
#include "model/NoteVel.h"

#include <utility>
#include <vector>

/** Builders for mapping trees, shared by the sample-set tool and the tests. */
namespace kit
{
using Properties = std::vector<std::pair<juce::Identifier, juce::var>>;

juce::ValueTree withProperties (juce::ValueTree node, const Properties& properties);

/** A sound node of the given type (none when empty) with a "point" child at note|velocity. */
juce::ValueTree soundNode (const juce::String& type, int note, int velocity, const Properties& properties = {});

/** A "layer" node with a "sounds" child holding the sound nodes. */
juce::ValueTree layerNode (const juce::String& name, const juce::String& trigger, const std::vector<juce::ValueTree>& sounds,
                           const Properties& properties = {});

/** A multi sound node holding the sound nodes. */
juce::ValueTree multiNode (int note, int velocity, int multiType, const std::vector<juce::ValueTree>& sounds,
                           const Properties& properties = {});

/** A mapping root holding the layers. */
juce::ValueTree mappingNode (const std::vector<juce::ValueTree>& layers, const Properties& properties = {});
} // namespace kit
