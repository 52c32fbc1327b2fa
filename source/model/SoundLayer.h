#pragma once

#include "AtomicCachedValue.h"
#include "SoundPoint.h"
#include "ValueConverters.h"

class InstrumentSettings;

/** A set of sound points answering one kind of event; a live view of a "layer" node. */
class SoundLayer : public juce::ReferenceCountedObject
{
public:
    enum LayerTrigger : int
    {
        noteOn = 0,
        noteOnSingle = 1,
        noteOff = 2,
        noteOffNoSustain = 3,
        sustainOn = 4,
        sustainOff = 5,
        none = 6
    };

    using Ptr = juce::ReferenceCountedObjectPtr<SoundLayer>;

    /** Builds a layer and its points on an existing "layer" node. */
    SoundLayer (const InstrumentSettings* settings, juce::ValueTree layerNode);

    /** Creates a new parentless "layer" node with the name and a random opaque colour. */
    SoundLayer (const InstrumentSettings* settings, const juce::String& name);

    ~SoundLayer() override;

    virtual void addPoint (SoundPoint* point);

    /** The point nearest to the note and velocity (0..1) under the instrument's note search
        mode, or null. Audio thread; reads no tree. */
    SoundPoint::Ptr findPoint (int channel, int note, float velocity) const;

    void setTrigger (LayerTrigger newTrigger);
    void setColour (juce::Colour newColour);
    void setLevel (float newLevel);
    juce::String getName() const;

    /** The stored texts of the triggers, indexed by code. */
    static const juce::StringArray& getTriggerTexts();

    juce::ValueTree state;
    juce::ReferenceCountedArray<SoundPoint> points;
    const InstrumentSettings* instrumentSettings; // the note search mode; null for a detached layer
    juce::CachedValue<bool> visible;
    AtomicCachedValue<LayerTrigger> trigger;
    ConstrainedCachedValue<float> gain;
    std::atomic<float> levelFactor { 1.0f };

    /** Moves after every change of the trigger, the gain or the level: what a player's block
        settings read of the layer, checked once a block instead of each. */
    std::atomic<std::uint32_t> changes { 0 };
    juce::CachedValue<juce::Colour> colour;

protected:
    void rebuildFromTree();

private:
    void bindProperties();

    JUCE_DECLARE_NON_COPYABLE (SoundLayer)
};

namespace juce
{
template <>
struct VariantConverter<SoundLayer::LayerTrigger>
{
    static SoundLayer::LayerTrigger fromVar (const var& v);
    static var toVar (const SoundLayer::LayerTrigger& t);
};
} // namespace juce
