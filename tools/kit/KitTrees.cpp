/*
 * Builds mapping trees from the inside out: sounds first, then the layers or multi nodes that wrap
 * them, then the root. The builders set their own values first and finish with withProperties, so
 * a property passed by the caller replaces one the builder has set.
 */
#include "KitTrees.h"

namespace kit
{
// The node arrives as a handle to shared data, so the caller's tree changes too; the return value
// just allows chaining. With a repeated id the last value wins.
juce::ValueTree withProperties (juce::ValueTree node, const Properties& properties)
{
    for (const auto& [id, value] : properties)
        node.setProperty (id, value, nullptr);
    return node;
}

juce::ValueTree soundNode (const juce::String& type, int note, int velocity, const Properties& properties)
{
    juce::ValueTree node ("sound");
    if (type.isNotEmpty())
        node.setProperty (Ids::type, type, nullptr);

    juce::ValueTree point (Ids::point);
    point.setProperty (Ids::noteVel, NoteVel { note, velocity }.toString(), nullptr);
    point.setProperty (Ids::displayRadius, 10, nullptr);
    node.appendChild (point, nullptr);
    return withProperties (node, properties);
}

// A node can have one parent, so a sound passed here must not sit in another tree already. An
// empty list still gives a "sounds" child.
static juce::ValueTree soundsNode (const std::vector<juce::ValueTree>& sounds)
{
    juce::ValueTree node (Ids::sounds);
    for (const auto& s : sounds)
        node.appendChild (s, nullptr);
    return node;
}

juce::ValueTree layerNode (const juce::String& name, const juce::String& trigger, const std::vector<juce::ValueTree>& sounds,
                           const Properties& properties)
{
    juce::ValueTree node (Ids::layer);
    node.setProperty (Ids::layername, name, nullptr);
    node.setProperty (Ids::trigger, trigger, nullptr);
    node.appendChild (soundsNode (sounds), nullptr);
    return withProperties (node, properties);
}

juce::ValueTree multiNode (int note, int velocity, int multiType, const std::vector<juce::ValueTree>& sounds,
                           const Properties& properties)
{
    auto node = soundNode ("multi", note, velocity, { { Ids::multiType, multiType } });
    node.appendChild (soundsNode (sounds), nullptr);
    return withProperties (node, properties);
}

juce::ValueTree mappingNode (const std::vector<juce::ValueTree>& layers, const Properties& properties)
{
    juce::ValueTree root ("mapping");
    for (const auto& l : layers)
        root.appendChild (l, nullptr);
    return withProperties (root, properties);
}
} // namespace kit
