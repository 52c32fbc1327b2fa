/*
 * Keeps a layer's points and settings tied to its "layer" node, and finds the point that answers a
 * note. Both constructors connect the change counter, bind the properties to the node and end in
 * rebuildFromTree(), which makes one point for each child of "sounds". The trigger, colour and
 * level setters change the layer itself, then pass the change on to the inner layer of each
 * multi-point.
 */
#include "SoundLayer.h"

#include "InstrumentSettings.h"
#include "MappingNumbers.h"
#include "MultiPoint.h"
#include "NoteSearch.h"

namespace juce
{
// A text that matches no trigger reads as noteOn.
SoundLayer::LayerTrigger VariantConverter<SoundLayer::LayerTrigger>::fromVar (const var& v)
{
    const auto text = v.toString();
    const auto& texts = SoundLayer::getTriggerTexts();

    for (int code = 0; code < texts.size(); ++code)
        if (texts[code] == text)
            return static_cast<SoundLayer::LayerTrigger> (code);

    return SoundLayer::noteOn;
}

var VariantConverter<SoundLayer::LayerTrigger>::toVar (const SoundLayer::LayerTrigger& t)
{
    return SoundLayer::getTriggerTexts()[(int) t]; // out of range gives the empty string
}
} // namespace juce

const juce::StringArray& SoundLayer::getTriggerTexts()
{
    // The order must follow LayerTrigger, since the code is the index both ways: noteOff is 2 and
    // is stored as "Note Off".
    static const juce::StringArray texts { "Note On",    "Note On (1)", "Note Off", "Note Off (No Sustain)",
                                           "Sustain On", "Sustain Off", "None" };
    return texts;
}

SoundLayer::SoundLayer (const InstrumentSettings* settings, juce::ValueTree layerNode)
    : state (std::move (layerNode)),
      instrumentSettings (settings),
      gain (state, MappingNumbers::layerGain)
{
    // Connected in the body because changes is declared after trigger and gain, and so is not yet
    // initialised while they are.
    trigger.countChangesIn (changes);
    gain.countChangesIn (changes);
    bindProperties();
    rebuildFromTree();
}

SoundLayer::SoundLayer (const InstrumentSettings* settings, const juce::String& name)
    : state (Ids::layer),
      instrumentSettings (settings),
      gain (state, MappingNumbers::layerGain)
{
    trigger.countChangesIn (changes);
    gain.countChangesIn (changes);
    bindProperties();

    auto& rng = juce::Random::getSystemRandom();
    const auto component = [&rng] { return (juce::uint8) rng.nextInt (256); };
    const auto r = component(), g = component(), b = component();
    colour = juce::Colour (r, g, b);

    state.setProperty (Ids::layername, name, nullptr);
    rebuildFromTree();
}

SoundLayer::~SoundLayer() = default;

void SoundLayer::bindProperties()
{
    visible.referTo (state, Ids::visible, nullptr, true);
    trigger.referTo (state, Ids::trigger, nullptr, noteOn);
    colour.referTo (state, Ids::col, nullptr, juce::Colour());
}

void SoundLayer::rebuildFromTree()
{
    bindProperties();
    // CachedValue::setValue() writes even an unchanged value while the default is in use, so a
    // node without the property gets it stored.
    visible.setValue (visible.get(), nullptr);
    trigger.setValue (trigger.get(), nullptr);
    gain.setValue (gain.get(), nullptr);

    auto sounds = state.getChildWithName (Ids::sounds);
    if (! sounds.isValid())
    {
        sounds = juce::ValueTree (Ids::sounds);
        state.appendChild (sounds, nullptr);
    }

    points.clear();
    for (auto child : sounds)
        points.add (createSoundPoint (this, child));

    // Runs once the points exist, so that new multi-points get this layer's trigger too.
    setTrigger (trigger.get());
}

void SoundLayer::addPoint (SoundPoint* point)
{
    point->setLayer (this);
}

void SoundLayer::setTrigger (LayerTrigger newTrigger)
{
    trigger = newTrigger;

    for (auto* p : points)
        if (auto* multi = dynamic_cast<MultiPoint*> (p))
            multi->subLayer().setTrigger (newTrigger);
}

void SoundLayer::setColour (juce::Colour newColour)
{
    colour = newColour;

    // Inner layers get a tenth less alpha and a tenth more brightness: alpha 200 becomes 180.
    const auto alpha = (juce::uint8) juce::jmin (255, juce::roundToInt (newColour.getAlpha() * 0.9f));
    const auto derived = newColour.withMultipliedBrightness (1.1f).withAlpha (alpha);

    for (auto* p : points)
        if (auto* multi = dynamic_cast<MultiPoint*> (p))
            multi->subLayer().setColour (derived);
}

void SoundLayer::setLevel (float newLevel)
{
    // Written before the counter is raised with release order, so a reader that acquires the new
    // count also sees the new level. The level is not stored in the node.
    levelFactor.store (newLevel, std::memory_order_relaxed);
    changes.fetch_add (1, std::memory_order_release);

    for (auto* p : points)
        if (auto* multi = dynamic_cast<MultiPoint*> (p))
            multi->subLayer().setLevel (newLevel);
}

juce::String SoundLayer::getName() const
{
    return state[Ids::layername].toString();
}

SoundPoint::Ptr SoundLayer::findPoint (int channel, int note, float velocity) const
{
    const auto layerTrigger = trigger.get();
    // The two sustain triggers answer no note, so no search is made.
    if (layerTrigger == sustainOn || layerTrigger == sustainOff)
        return nullptr;

    // Brings the velocity to MIDI's 0 to 127: 0.5 gives 63.5, which rounds to 64.
    const int vel = (int) std::roundf (velocity * 127.0f);
    const auto mode = instrumentSettings != nullptr ? instrumentSettings->noteSearchMode.get()
                                                    : NoteSearchMode::preferAbove;

    // The first function gives a candidate's position, the second whether it may sound. Neither
    // checks its index, so both must be asked just for 0 to size() - 1.
    const int found = NoteSearch::find (
        points.size(), note, vel, mode,
        [this] (int i)
        {
            const auto position = points.getObjectPointerUnchecked (i)->noteVel.get();
            return std::pair { position.note, position.velocity };
        },
        [this, channel, note] (int i)
        {
            auto* p = points.getObjectPointerUnchecked (i);
            return p->appliesToChannel (channel) && p->appliesToNote (note);
        });

    return found >= 0 ? points.getObjectPointerUnchecked (found) : nullptr;
}
