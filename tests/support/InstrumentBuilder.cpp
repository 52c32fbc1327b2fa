#include "InstrumentBuilder.h"

namespace build
{
juce::ValueTree withProperties (juce::ValueTree node, Properties properties)
{
    for (const auto& [id, value] : properties)
        node.setProperty (id, value, nullptr);
    return node;
}

juce::ValueTree sound (const juce::String& type, int note, int velocity, Properties properties)
{
    juce::ValueTree node ("sound");
    if (type.isNotEmpty())
        node.setProperty (Ids::type, type, nullptr);

    juce::ValueTree point (Ids::point);
    point.setProperty (Ids::noteVel, NoteVel { note, velocity }.toString(), nullptr);
    node.appendChild (point, nullptr);
    return withProperties (node, properties);
}

juce::ValueTree sine (int note, int velocity, Properties properties)
{
    auto node = sound ("basic-synth", note, velocity,
                       { { Ids::shouldRepitch, true }, { Ids::gain, 1.0 }, { Ids::sustain, 1.0 }, { Ids::release, 0.0 } });
    return withProperties (node, properties);
}

juce::ValueTree layer (const juce::String& name, const juce::String& trigger, std::initializer_list<juce::ValueTree> sounds,
                       Properties properties)
{
    juce::ValueTree node (Ids::layer);
    node.setProperty (Ids::layername, name, nullptr);
    node.setProperty (Ids::trigger, trigger, nullptr);

    juce::ValueTree soundsNode (Ids::sounds);
    for (const auto& s : sounds)
        soundsNode.appendChild (s, nullptr);

    node.appendChild (soundsNode, nullptr);
    return withProperties (node, properties);
}

juce::ValueTree mapping (std::initializer_list<juce::ValueTree> layers, Properties properties)
{
    juce::ValueTree root ("mapping");
    for (const auto& l : layers)
        root.appendChild (l, nullptr);
    return withProperties (root, properties);
}

bool waitForLoad (PointSynthesizer& synth, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (synth.getLoadingProgress() < 1.0f)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (2);
    }

    return true;
}

void loadInMemory (PointSynthesizer& synth, const juce::ValueTree& mappingTree, const juce::String& monolith)
{
    synth.loadMapping ({ mappingTree, monolith });
    waitForLoad (synth);
}
} // namespace build
