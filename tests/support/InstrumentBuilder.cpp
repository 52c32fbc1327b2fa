/*
 * Forwards tree building to the kit helpers, adding a ready-made sine sound, and loads finished
 * trees into a synthesizer. Trees grow from the inside out: sounds go into layers, layers into a
 * mapping, and the mapping into loadInMemory.
 */
#include "InstrumentBuilder.h"

namespace build
{
juce::ValueTree withProperties (juce::ValueTree node, Properties properties)
{
    return kit::withProperties (node, properties);
}

juce::ValueTree sound (const juce::String& type, int note, int velocity, Properties properties)
{
    return kit::soundNode (type, note, velocity, properties);
}

juce::ValueTree sine (int note, int velocity, Properties properties)
{
    auto node = sound ("basic-synth", note, velocity,
                       { { Ids::shouldRepitch, true }, { Ids::gain, 1.0 }, { Ids::sustain, 1.0 }, { Ids::release, 0.0 } });
    // The caller's properties are applied after the defaults above, so a gain passed in lands on
    // top of the 1.0.
    return withProperties (node, properties);
}

juce::ValueTree layer (const juce::String& name, const juce::String& trigger, std::initializer_list<juce::ValueTree> sounds,
                       Properties properties)
{
    return kit::layerNode (name, trigger, sounds, properties);
}

juce::ValueTree mapping (std::initializer_list<juce::ValueTree> layers, Properties properties)
{
    return kit::mappingNode (layers, properties);
}

bool waitForLoad (PointSynthesizer& synth, int timeoutMs)
{
    // A timeout returns false without reading the progress; a loader that finished short of 1 also
    // gives false.
    return synth.waitForLoader (timeoutMs) && synth.getLoadingProgress() >= 1.0f;
}

void loadInMemory (PointSynthesizer& synth, const juce::ValueTree& mappingTree, const juce::String& monolith)
{
    synth.loadMapping ({ mappingTree, monolith });
    waitForLoad (synth);
}
} // namespace build
