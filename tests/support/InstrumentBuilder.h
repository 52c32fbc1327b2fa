#pragma once

#include "engine/PointSynthesizer.h"
#include "kit/KitTrees.h"

#include <initializer_list>
#include <utility>
#include <vector>

/** Small builders for instrument trees, so each test states only what it is about. */
namespace build
{
using Properties = kit::Properties;

juce::ValueTree withProperties (juce::ValueTree node, Properties properties);

/** A sound node of the given type with a "point" child at note|velocity. */
juce::ValueTree sound (const juce::String& type, int note, int velocity, Properties properties = {});

/** A repitching sine oscillator at full gain, immediate envelope. */
juce::ValueTree sine (int note, int velocity, Properties properties = {});

/** A "layer" node with a "sounds" child holding the given sound nodes. */
juce::ValueTree layer (const juce::String& name, const juce::String& trigger,
                       std::initializer_list<juce::ValueTree> sounds, Properties properties = {});

/** A mapping root holding the layers. */
juce::ValueTree mapping (std::initializer_list<juce::ValueTree> layers, Properties properties = {});

/** Loads a mapping tree that needs no files (oscillators only) and waits for its loader pass. */
void loadInMemory (PointSynthesizer& synth, const juce::ValueTree& mapping, const juce::String& monolith = {});

/** Waits (pumping nothing) until the synthesizer's loader reports progress 1. */
bool waitForLoad (PointSynthesizer& synth, int timeoutMs = 20000);
} // namespace build
