/*
 * Covers layers and the points in them: which class a type string builds, what building writes
 * into the node, how findPoint chooses, how trigger, level and colour reach nested multi points,
 * how a point changes layers, and which children a multi point plays. A SoundLayer is built on a
 * node tree, and object and tree are both checked where a change must show in each. Tests that
 * search or play take their settings from a PointSynthesizer declared before the layer, so the
 * settings outlive it.
 */
#include "model/BasicSynthSoundPoint.h"
#include "model/MultiPoint.h"
#include "model/SamplerSoundPoint.h"
#include "support/InstrumentBuilder.h"

#include <gtest/gtest.h>

namespace
{
using namespace build;

struct FactoryCase
{
    const char* type;
    const char* expected;
};

// Names the class by trying casts in turn. A null pointer fails all three and gives "?".
const char* kindOf (SoundPoint* p)
{
    if (dynamic_cast<SamplerSoundPoint*> (p) != nullptr) return "sampler";
    if (dynamic_cast<MultiPoint*> (p) != nullptr) return "multi";
    if (dynamic_cast<BasicSynthSoundPoint*> (p) != nullptr) return "oscillator";
    return "?";
}

TEST (PointFactory, BuildsTheKindTheTypeNames)
{
    // The match is exact: "Sampler" with a capital, an empty type and an unknown one all end up as
    // the oscillator.
    const FactoryCase cases[] = { { "sampler", "sampler" }, { "Sampler", "oscillator" }, { "basic-synth", "oscillator" },
                                  { "multi", "multi" }, { "", "oscillator" }, { "granular", "oscillator" } };

    for (const auto& c : cases)
    {
        SoundLayer layer (nullptr, build::layer ("l", "Note On", { sound (c.type, 60, 100, { { Ids::sourceSampleRate, 48000 } }) }));
        ASSERT_EQ (layer.points.size(), 1);
        EXPECT_STREQ (kindOf (layer.points.getObjectPointerUnchecked (0)), c.expected) << "type '" << c.type << "'";
    }
}

// The layer shares the empty node, so the defaults it writes can be read from there. The colour is
// left out, unlike for a layer made from a name.
TEST (SoundLayer, BuildingWritesDefaultsAndAddsMissingSounds)
{
    juce::ValueTree node (Ids::layer);
    SoundLayer layer (nullptr, node);

    EXPECT_TRUE (node.getChildWithName (Ids::sounds).isValid());
    EXPECT_EQ (layer.points.size(), 0);
    EXPECT_EQ (node[Ids::trigger].toString(), "Note On");
    EXPECT_TRUE ((bool) node[Ids::visible]);
    EXPECT_DOUBLE_EQ ((double) node[Ids::gain], 1.0);
    EXPECT_FALSE (node.hasProperty (Ids::col));
}

TEST (SoundLayer, LayerByNameGetsAnOpaqueColour)
{
    SoundLayer layer (nullptr, juce::String ("hammers"));
    EXPECT_EQ (layer.getName(), "hammers");
    EXPECT_EQ (layer.state.getType(), Ids::layer);
    EXPECT_TRUE (layer.state.hasProperty (Ids::col));
    EXPECT_EQ (layer.colour.get().getAlpha(), 255);
}

TEST (SoundLayer, PointWithoutPointChildSitsAtZero)
{
    // Put together by hand, without the child node that would carry note and velocity.
    juce::ValueTree s ("sound");
    s.setProperty (Ids::type, "basic-synth", nullptr);
    SoundLayer layer (nullptr, build::layer ("l", "Note On", { s }));
    EXPECT_EQ (layer.points[0]->noteVel.get(), (NoteVel { 0, 0 }));
}

struct SearchCase
{
    const char* what;
    NoteSearchMode mode;
    std::vector<NoteVel> points;
    int note;
    // On a scale of 0 to 1, while the points above hold velocities up to 127.
    float velocity;
    int expectedIndex; // -1: none
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of SearchCase. It
// prints the case's name where the raw bytes would otherwise appear.
void PrintTo (const SearchCase& c, std::ostream* os) { *os << c.what; }

class PointSearch : public ::testing::TestWithParam<SearchCase>
{
};

// Builds a layer from the listed points, in their order, and turns the point found back into its
// index. The mode is stored in the node as a plain int, which lets a code outside the enum's named
// values reach the search.
TEST_P (PointSearch, ChoosesByModeDistanceAndOrder)
{
    const auto& c = GetParam();
    PointSynthesizer synth;
    synth.settings.settings.setProperty (Ids::notesearchmode, (int) c.mode, nullptr);

    juce::ValueTree sounds (Ids::sounds);
    for (const auto& p : c.points)
        sounds.appendChild (sound ("basic-synth", p.note, p.velocity), nullptr);

    juce::ValueTree node (Ids::layer);
    node.appendChild (sounds, nullptr);
    SoundLayer layer (&synth.settings, node);

    const auto found = layer.findPoint (1, c.note, c.velocity);
    const int index = found == nullptr ? -1 : layer.points.indexOf (found.get());
    EXPECT_EQ (index, c.expectedIndex) << c.what;
}

// Maps back to velocity 100, so against points of velocity 100 only the note distance counts.
const auto v100 = 100.0f / 127.0f;

// A semitone counts as 10 and a velocity step as 1. For note 60 at velocity 100, the point { 60,
// 40 } is 60 away and { 61, 100 } only 10, so the second wins. Looking below, a lone point at 65
// is 50 away and still accepted, while one at 70 is 100 away and refused; looking above, a point
// at 50 is just as far and is taken. At full velocity, 126 is 1 away from 127 and 120 is 7 away.
INSTANTIATE_TEST_SUITE_P (
    Modes, PointSearch,
    ::testing::Values (
        SearchCase { "above takes the point above", NoteSearchMode::preferAbove, { { 60, 100 }, { 64, 100 } }, 62, v100, 1 },
        SearchCase { "below takes the point below", NoteSearchMode::preferBelow, { { 60, 100 }, { 64, 100 } }, 62, v100, 0 },
        SearchCase { "nearest tie keeps the earlier", NoteSearchMode::nearest, { { 64, 100 }, { 60, 100 } }, 62, v100, 0 },
        SearchCase { "codes past 2 act as nearest", (NoteSearchMode) 9, { { 64, 100 }, { 60, 100 } }, 62, v100, 0 },
        SearchCase { "below falls back above within 50", NoteSearchMode::preferBelow, { { 65, 100 } }, 60, v100, 0 },
        SearchCase { "below refuses a fallback past 50", NoteSearchMode::preferBelow, { { 70, 100 } }, 60, v100, -1 },
        SearchCase { "above falls back below at any distance", NoteSearchMode::preferAbove, { { 50, 100 } }, 60, v100, 0 },
        SearchCase { "velocity weighs one tenth of a semitone", NoteSearchMode::nearest, { { 60, 40 }, { 61, 100 } }, 60, v100, 1 },
        SearchCase { "full velocity maps to 127", NoteSearchMode::nearest, { { 60, 120 }, { 60, 126 } }, 60, 1.0f, 1 },
        SearchCase { "empty layer finds nothing", NoteSearchMode::nearest, {}, 60, v100, -1 }),
    [] (const auto& info) { return "case" + std::to_string (info.index); });

TEST (PointSearchTriggers, PedalLayersAreNeverSearched)
{
    PointSynthesizer synth;
    for (const auto* trigger : { "Sustain On", "Sustain Off" })
    {
        // The point matches the note searched for exactly, so only the trigger can be why nothing
        // is found.
        SoundLayer layer (&synth.settings, build::layer ("pedal", trigger, { sine (60, 100) }));
        EXPECT_EQ (layer.findPoint (1, 60, 0.8f), nullptr) << trigger;
    }
}

TEST (PointSearchTriggers, UnloadedSamplersAreSkipped)
{
    PointSynthesizer synth;
    // The sampler sits right on the note but has no sample loaded, so the search must go on to the
    // oscillator twelve semitones higher.
    SoundLayer layer (&synth.settings, build::layer ("notes", "Note On",
                                            { sound ("sampler", 60, 100, { { Ids::sourceSampleRate, 48000 } }), sine (72, 100) }));
    const auto found = layer.findPoint (1, 60, v100);
    ASSERT_NE (found, nullptr);
    EXPECT_EQ (found.get(), layer.points.getObjectPointerUnchecked (1)) << "the loaded oscillator is the only candidate";

    SoundLayer onlySamplers (&synth.settings, build::layer ("notes", "Note On", { sound ("sampler", 60, 100) }));
    EXPECT_EQ (onlySamplers.findPoint (1, 60, v100), nullptr);
}

TEST (SoundLayerTrigger, SetTriggerReachesNestedLayers)
{
    // Nests two levels: the layer holds outer, outer holds inner, and inner has an empty sounds
    // list. A change that stopped at the first level would not reach inner.
    auto inner = sound ("multi", 60, 100);
    inner.appendChild (juce::ValueTree (Ids::sounds), nullptr);
    auto outer = sound ("multi", 60, 100);
    juce::ValueTree outerSounds (Ids::sounds);
    outerSounds.appendChild (inner, nullptr);
    outer.appendChild (outerSounds, nullptr);

    SoundLayer layer (nullptr, build::layer ("l", "Note Off", { outer }));
    auto* outerMulti = dynamic_cast<MultiPoint*> (layer.points.getObjectPointerUnchecked (0));
    ASSERT_NE (outerMulti, nullptr);
    auto* innerMulti = dynamic_cast<MultiPoint*> (outerMulti->subLayer().points.getObjectPointerUnchecked (0));
    ASSERT_NE (innerMulti, nullptr);
    // The trigger of the outermost layer has already come down while building, before setTrigger
    // is called.
    EXPECT_EQ (innerMulti->subLayer().trigger.get(), SoundLayer::noteOff);

    layer.setTrigger (SoundLayer::sustainOn);
    EXPECT_EQ (innerMulti->subLayer().trigger.get(), SoundLayer::sustainOn);
    // The nested layer's trigger is stored on the multi point's own node, so the change is kept
    // with the tree.
    EXPECT_EQ (inner[Ids::trigger].toString(), "Sustain On");

    layer.setLevel (0.5f);
    EXPECT_FLOAT_EQ (innerMulti->subLayer().levelFactor.load(), 0.5f);
}

TEST (SoundLayerColour, MultiPointsTakeADerivedColour)
{
    SoundLayer layer (nullptr, build::layer ("l", "Note On", { sound ("multi", 60, 100) }));
    auto* multi = dynamic_cast<MultiPoint*> (layer.points.getObjectPointerUnchecked (0));
    ASSERT_NE (multi, nullptr);

    const juce::Colour c = juce::Colour::fromHSV (0.3f, 0.5f, 0.5f, 1.0f);
    layer.setColour (c);
    const auto derived = multi->subLayer().colour.get();
    // Compared loosely because a Colour holds 8 bits per channel, so going to HSV and back rounds.
    // The alpha of 230 is 0.9 of 255, rounded.
    EXPECT_NEAR (derived.getHue(), c.getHue(), 0.01f);
    EXPECT_NEAR (derived.getBrightness(), 0.55f, 0.01f);
    EXPECT_EQ (derived.getAlpha(), 230);
    EXPECT_EQ (multi->state[Ids::col].toString(), juce::VariantConverter<juce::Colour>::toVar (derived).toString());
}

TEST (MovingPoints, AddPointMovesListEntryAndNode)
{
    SoundLayer from (nullptr, build::layer ("a", "Note On", { sine (60, 100), sine (62, 100), sine (64, 100) }));
    SoundLayer to (nullptr, build::layer ("b", "Note On", {}));

    // This reference keeps the point alive while it leaves one list and joins the other.
    SoundPoint::Ptr moving = from.points[1];
    to.addPoint (moving.get());

    EXPECT_EQ (from.points.size(), 2);
    EXPECT_EQ (from.points[0]->noteVel.get().note, 60);
    EXPECT_EQ (from.points[1]->noteVel.get().note, 64);
    EXPECT_EQ (to.points.size(), 1);
    // Three things must change together: the lists, the point's layer pointer, and the parent of
    // its node. Otherwise the saved tree and the playing objects would disagree.
    EXPECT_EQ (moving->layer, &to);
    EXPECT_EQ (moving->state.getParent(), to.state.getChildWithName (Ids::sounds));
    EXPECT_EQ (from.state.getChildWithName (Ids::sounds).getNumChildren(), 2);
}

TEST (MultiPointSelection, RoundRobinRandomAndAll)
{
    PointSynthesizer synth;
    // Child i sits at note 60 + i, so subtracting 60 from a chosen note gives the child's index.
    const auto multiWith = [] (int type, int count)
    {
        auto node = sound ("multi", 60, 100, { { Ids::multiType, type } });
        juce::ValueTree sounds (Ids::sounds);
        for (int i = 0; i < count; ++i)
            sounds.appendChild (sine (60 + i, 100), nullptr);
        node.appendChild (sounds, nullptr);
        return node;
    };

    const auto chosenNotes = [&synth] (SoundLayer& layer, int times)
    {
        std::vector<int> notes;
        auto* voice = synth.getPointVoice (2);
        for (int i = 0; i < times; ++i)
        {
            // A new array for each round, so it holds only that round's choice. The place in the
            // rotation must therefore be kept outside it.
            PlayerArray players;
            collectPlayers (*layer.points[0], *voice, 1.0f, players);
            for (auto& p : players)
                notes.push_back (p->point->noteVel.get().note - 60);
        }
        return notes;
    };

    // Type 1 rotates and steps on before it plays: the first pick is child 1, then 2, then round
    // to 0.
    SoundLayer robin (&synth.settings, build::layer ("l", "Note On", { multiWith (1, 3) }));
    EXPECT_EQ (chosenNotes (robin, 4), (std::vector<int> { 1, 2, 0, 1 }));

    SoundLayer single (&synth.settings, build::layer ("l", "Note On", { multiWith (1, 1) }));
    EXPECT_EQ (chosenNotes (single, 2), (std::vector<int> { 0, 0 }));

    SoundLayer all (&synth.settings, build::layer ("l", "Note On", { multiWith (2, 3) }));
    EXPECT_EQ (chosenNotes (all, 1), (std::vector<int> { 0, 1, 2 }));

    // A code outside 0 to 2 acts like type 2 and plays all children.
    SoundLayer otherCode (&synth.settings, build::layer ("l", "Note On", { multiWith (5, 2) }));
    EXPECT_EQ (chosenNotes (otherCode, 1), (std::vector<int> { 0, 1 }));

    SoundLayer random (&synth.settings, build::layer ("l", "Note On", { multiWith (0, 3) }));
    // An even choice gives each child about 100 of 300 picks with a deviation near 8, so a floor
    // of 50 practically never fails by chance.
    const auto picks = chosenNotes (random, 300);
    for (int i = 0; i < 3; ++i)
        EXPECT_GT (std::count (picks.begin(), picks.end(), i), 50) << "random picks cover every point";

    // A rotation over no children must give no player instead of picking an index from an empty
    // list.
    SoundLayer empty (&synth.settings, build::layer ("l", "Note On", { multiWith (1, 0) }));
    EXPECT_TRUE (chosenNotes (empty, 1).empty());
}
} // namespace
