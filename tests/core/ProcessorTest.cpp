/*
 * Drives whole processors and checks the parameter table, the mirroring between parameters and
 * settings tree, the effects on layers and sample points, saved states, default settings, bus
 * layouts and rendering. A value set through setValue goes from the host parameter to the settings
 * tree, then on to the engine's copies and the loaded layers, and the tests read it at different
 * points of that path. The start-up load needs a running message loop, so a test that relies on it
 * pumps messages until mappingTree is valid before it looks at the result.
 */
#include "core/ParameterLayout.h"
#include "model/ParameterTable.h"
#include "plugin/Sampler1AudioProcessor.h"
#include "model/SamplerSoundPoint.h"
#include "support/ConfigSandbox.h"
#include "support/Rendering.h"

#include <gtest/gtest.h>

namespace
{
/** Each test gets its own configuration folders and a message loop. */
class Processor : public ::testing::Test
{
protected:
    // Declared first, so it outlives the sandbox and the processors that are locals of a test
    // body; JUCE objects need the message manager for as long as they live.
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
};

juce::RangedAudioParameter& param (Sampler1AudioProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}

// A host parameter stores a position in 0..1. Converting it back through the range lets tests
// compare in real units: toneshift 5 is stored as (5 + 24) / 48, about 0.604.
float valueOf (Sampler1AudioProcessor& p, const char* id)
{
    auto& parameter = param (p, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}

// Takes the route of a host's change: the real value becomes a position in 0..1 and listeners are
// told, which is how it gets to the settings tree.
void setValue (Sampler1AudioProcessor& p, const char* id, float value)
{
    auto& parameter = param (p, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

SoundLayer* layerNamed (Sampler1AudioProcessor& p, const juce::String& name)
{
    for (auto* layer : p.synth.layers)
        if (layer->getName() == name)
            return layer;
    return nullptr;
}

// What one parameter should look like, in real units. A skew below 1 gives more of the travel to
// the low end of the range, a skew above 1 more to the high end.
struct ParameterRow
{
    const char* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
};

TEST_F (Processor, ParameterTableMatchesTheLayout)
{
    Sampler1AudioProcessor p;
    // The rows stand in host order, since the loop below pairs them with the parameters by index:
    // a parameter added or moved in the middle fails here. The velocity curve's skew of 0.430677
    // puts the value 1 at half travel: ln 0.5 / ln ((1 - 0.25) / (4 - 0.25)) = -0.6931 / -1.6094.
    const ParameterRow rows[] = {
        { "attack", "Attack", 0.002f, 5, 0, 0.3f, 0.002f },
        { "decay", "Decay", 0.002f, 5, 0, 0.3f, 0.4f },
        { "sustain", "Sustain", -60, 0, 0, 2.5f, 0 },
        { "release", "Release", 0.001f, 10, 0, 0.15f, 0.1f },
        { "velsens", "Velocity Sensitivity", 0, 1, 0.01f, 1, 1 },
        { "toneshift", "Tone Shift", -24, 24, 1, 1, 0 },
        { "hammervol", "Hammer Volume", -60, 20, 0, 2, 0 },
        { "pedalvol", "Pedal Volume", -60, 20, 0, 2, 0 },
        { "noisevol", "Noise Volume", -60, 20, 0, 2, 0 },
        { "notevol", "Note Volume", -60, 20, 0, 2, 0 },
        { "outputvol", "Output Volume", -60, 20, 0.01f, 1, 0 },
        { "detunecents", "Detune", -1200, 1200, 1, 1, 0 },
        { "reversesamplers", "Reverse", 0, 4, 1, 1, 0 },
        { "reversesamplelength", "Reverse Length", 0, 10, 0.001f, 0.3f, 1 },
        { "reversesamplelengthbpm", "Reverse Length Synced", 0.0625f, 32, 0, 1, 0.25f },
        { "midichannel", "Midi Channel", 0, 16, 1, 1, 0 },
        { "pitchbendrange", "Pitch Bend Range", 0, 12, 1, 1, 2 },
        { "sampleoffset", "Sample Start", 0, 3, 0.01f, 1, 0 },
        { "forwardcompressamount", "Voice Compression Forward", 0, 1, 0.01f, 1, 0 },
        { "reversecompressamount", "Voice Compression Reverse", 0, 1, 0.01f, 1, 0.25f },
        { "loop", "Loop Tails", 0, 2, 1, 1, 0 },
        { "pedalmode", "Pedal", 0, 2, 1, 1, 0 },
        { "softpedal", "Soft Pedal", 0, 12, 0.1f, 1, 4 },
        { "resonance", "Resonance", 0, 1, 0.01f, 1, 0 },
        { "velocitycurve", "Velocity Curve", 0.25f, 4, 0.01f, 0.430677f, 1 },
        { "referencepitch", "Reference Pitch", 400, 480, 0.1f, 1, 440 },
        { "temperament", "Temperament", 0, 5, 1, 1, 0 },
        { "temperamentkey", "Temperament Key", 0, 11, 1, 1, 0 },
        { "stretch", "Stretch", 0, 1, 0.01f, 1, 0 },
        { "polyphony", "Polyphony", 16, 256, 1, 1, 64 },
    };
    constexpr int numRows = (int) std::size (rows);

    const auto& all = p.getParameters();
    ASSERT_EQ (all.size(), numRows);

    for (int i = 0; i < numRows; ++i)
    {
        const auto& row = rows[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), row.id) << "host order";
        EXPECT_EQ (parameter->getName (100), row.name);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start) << row.id;
        EXPECT_FLOAT_EQ (range.end, row.end) << row.id;
        // The synced length moves by musical steps that no single skew describes, so its interval
        // and skew are not compared; the next test checks its positions instead.
        if (juce::String (row.id) != "reversesamplelengthbpm")
        {
            EXPECT_FLOAT_EQ (range.interval, row.interval) << row.id;
            EXPECT_FLOAT_EQ (range.skew, row.skew) << row.id;
        }
        // The default is stored as a position and passes through the skew on its way back, so it
        // is compared with a small tolerance.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue, 1e-5) << row.id;
        EXPECT_EQ (parameter->getLabel(), "");
    }

    EXPECT_FLOAT_EQ (param (p, "attack").getDefaultValue(), 0.0f) << "attack's default sits at the range's start";
}

TEST_F (Processor, SyncedLengthTextsFollowTheReverseMode)
{
    Sampler1AudioProcessor p;
    auto& synced = param (p, "reversesamplelengthbpm");

    // Each quarter of the travel multiplies the length by four: 1/16, 1/4, 1, 4, 16. The loop also
    // converts each position to a length and back, which must end where it began, or a host would
    // see the knob drift.
    const std::pair<float, const char*> positions[] = { { 0.0f, "1/16" }, { 0.25f, "1/4" }, { 0.5f, "1" }, { 0.75f, "4" }, { 1.0f, "16" } };
    for (const auto& [position, text] : positions)
    {
        EXPECT_EQ (synced.getText (position, 10), text) << position;
        EXPECT_FLOAT_EQ (synced.convertTo0to1 (synced.convertFrom0to1 (position)), position);
    }

    const std::pair<int, const char*> modes[] = { { 0, "1/2" }, { 1, "1/2" }, { 2, "1/2" }, { 3, "1/2." }, { 4, "1/2t" } };
    for (const auto& [mode, text] : modes)
    {
        // The mode has to be set before the text is asked for, because the ending depends on the
        // mode in force at that moment. The length itself stays 0.5 throughout; modes 3 and 4 add
        // a dot and a t.
        setValue (p, "reversesamplers", (float) mode);
        EXPECT_EQ (synced.getText (synced.convertTo0to1 (0.5f), 10), text) << mode;
    }

    // Values between two lengths go to a listed one, here 0.3 to 0.25, and a value past the
    // longest goes to 16, the length shown at position 1.0.
    EXPECT_FLOAT_EQ (SyncedLength::snap (0.3f), 0.25f);
    EXPECT_FLOAT_EQ (SyncedLength::snap (20.0f), 16.0f);
}

TEST_F (Processor, BindingsMirrorBothWaysWithoutEcho)
{
    Sampler1AudioProcessor p;
    // Changes still waiting from construction are delivered here, so that the counts below come
    // from this test's own writes.
    p.flushAttachmentUpdates();
    auto& tree = p.synth.settings.settings;
    EXPECT_EQ ((int) tree["midichannel"], 0) << "construction writes every parameter";
    EXPECT_EQ (tree.getNumProperties() >= (int) parameterTable().size(), true);

    // ValueTree calls its listeners from within the write, so the count is complete once setValue
    // returns. An echo from the tree to the parameter and back would raise it to 2.
    struct Counter : juce::ValueTree::Listener
    {
        int changes = 0;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override { changes += id == juce::Identifier ("midichannel"); }
    } counter;
    tree.addListener (&counter);

    setValue (p, "midichannel", 16);
    EXPECT_EQ ((int) tree["midichannel"], 16);
    EXPECT_EQ (p.synth.settings.midiChannel.get(), 16);
    EXPECT_EQ (counter.changes, 1) << "one write, no echo back";

    // Plays the host for the other direction, from tree to parameter. Hosts record automation
    // between the begin and end of a gesture, so a tree write has to arrive with one of each
    // around its single change.
    struct Gestures : juce::AudioProcessorListener
    {
        int begun = 0, ended = 0, changed = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changed; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
    } gestures;
    // Added only after the midichannel write, which would otherwise be counted as a change too.
    p.addListener (&gestures);

    tree.setProperty ("outputvol", -12.5, nullptr);
    EXPECT_NEAR (valueOf (p, "outputvol"), -12.5f, 0.01f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
    EXPECT_EQ (gestures.changed, 1);

    tree.removeProperty ("attack", nullptr);
    EXPECT_NEAR (valueOf (p, "attack"), 0.002f, 1e-6) << "a removed property reads 0, snapped into the range";

    // Both listeners are locals declared after the processor and are destroyed before it, so they
    // must be taken off its lists before the scope ends.
    p.removeListener (&gestures);
    tree.removeListener (&counter);
}

TEST_F (Processor, SideEffectsReachLayersAndPoints)
{
    sandbox.writeSet ("Set");
    Sampler1AudioProcessor p;
    ASSERT_TRUE (pumpUntil ([&] { return p.synth.mappingTree.isValid(); }));
    ASSERT_EQ (p.synth.layers.size(), 6) << "the start-up load took the only mapping";

    // Levels turn into gain as 10^(dB / 20): -60 dB gives 0.001 here and -20 dB gives 0.1 below.
    // The neighbouring layers are read as well, to show that a level stays within its own layers.
    setValue (p, "hammervol", -60.0f);
    EXPECT_NEAR (layerNamed (p, "hammers")->levelFactor.load(), 0.001f, 1e-6);
    for (const auto* other : { "notes", "noise", "pedal on", "pedal off" })
        EXPECT_FLOAT_EQ (layerNamed (p, other)->levelFactor.load(), 1.0f) << other;

    // One parameter serves two layers, the pedal's down and up noises, so both have to follow.
    setValue (p, "pedalvol", -20.0f);
    EXPECT_NEAR (layerNamed (p, "pedal on")->levelFactor.load(), 0.1f, 1e-6);
    EXPECT_NEAR (layerNamed (p, "pedal off")->levelFactor.load(), 0.1f, 1e-6);

    setValue (p, "loop", 2.0f);
    for (auto* layer : p.synth.layers)
    {
        auto* sampler = dynamic_cast<SamplerSoundPoint*> (layer->points.getObjectPointerUnchecked (0));
        ASSERT_NE (sampler, nullptr);
        const bool noteOn = layer->trigger.get() == SoundLayer::noteOn;
        // Comparing with noteOn checks both directions at once: layers triggered by a key press
        // must loop in ping-pong, and layers with another trigger must not.
        EXPECT_EQ (sampler->loopMode.get() == LoopMode::loopPingPong, noteOn) << layer->getName();
    }

    setValue (p, "forwardcompressamount", 0.5f);
    EXPECT_FLOAT_EQ (p.synth.settings.forwardCompressVoices.get(), 0.5f);
    // Puts a wrong value, 0.9, straight into the derived property. Changing the reverse mode then
    // has to work out both derived values again from the amount parameters: 0.5 as set above for
    // forward, and the default 0.25 for reverse.
    p.synth.settings.settings.setProperty ("forwardcompressvoices", 0.9, nullptr);
    setValue (p, "reversesamplers", 2.0f);
    EXPECT_FLOAT_EQ (p.synth.settings.forwardCompressVoices.get(), 0.5f) << "rewritten from the amounts";
    EXPECT_FLOAT_EQ (p.synth.settings.reverseCompressVoices.get(), 0.25f);
}

TEST_F (Processor, StateRoundTripsIntoAFreshInstance)
{
    sandbox.writeSet ("First");
    sandbox.writeSet ("Second");

    juce::MemoryBlock state;
    {
        Sampler1AudioProcessor p;
        ASSERT_TRUE (pumpUntil ([&] { return p.synth.mappingTree.isValid(); }));
        EXPECT_EQ (p.synth.settings.settings["loadedmapping"].toString(), "First.kmap");
        p.synth.loadMapping (p.config->findMapping ("Second.kmap"));
        p.triggerAttachmentUpdates();
        setValue (p, "detunecents", 37);
        setValue (p, "reversesamplers", 3);
        setValue (p, "release", 2.5f);
        pumpMessages (50);
        p.getStateInformation (state);
    }

    // The blob has the layout of JUCE's copyXmlToBinary: a little-endian magic number, a four-byte
    // text length, the XML text and a closing zero byte. Anything of eight bytes or less would be
    // a header without text.
    ASSERT_GT (state.getSize(), 8u);
    const auto* bytes = static_cast<const char*> (state.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (bytes[state.getSize() - 1], 0);

    Sampler1AudioProcessor q;
    q.setStateInformation (state.getData(), (int) state.getSize());
    // Long enough for this instance's own start-up load to have its turn; if the restore did not
    // hold it off, First.kmap would turn up in the check below.
    pumpMessages (300);
    EXPECT_EQ ((int) valueOf (q, "detunecents"), 37);
    EXPECT_EQ ((int) valueOf (q, "reversesamplers"), 3);
    EXPECT_NEAR (valueOf (q, "release"), 2.5f, 1e-4);
    EXPECT_EQ (q.synth.mappingTree[Ids::relativepath].toString(), "Second.kmap") << "the restore's mapping, not the start-up one";
    EXPECT_TRUE ((bool) q.synth.settings.settings["useGlobalADSR"]);
}

TEST_F (Processor, MalformedStatesAreIgnored)
{
    sandbox.writeSet ("Only");
    Sampler1AudioProcessor p;
    // 5 is neither the default 0 nor the 9 that the XML below carries, so both a reset to defaults
    // and an accepted blob would show.
    setValue (p, "toneshift", 5);

    // The length is passed apart from the text so that the header can disagree with what follows.
    // The stream writes a String without its terminator, hence the extra zero byte.
    const auto blob = [] (juce::uint32 magic, juce::uint32 length, const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) magic);
        out.writeInt ((int) length);
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    };

    const juce::String xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><settings toneshift=\"9\"/>";
    // The rows break one thing at a time. The huge length, 0x80000000, is negative once read as a
    // signed int, so a plain signed comparison with the blob's size would let it through. The
    // other root gets its own length, because the shorter name changes the size and only the tag
    // should be wrong.
    const std::pair<const char*, juce::MemoryBlock> bad[] = {
        { "empty", {} },
        { "header only", blob (0x21324356, 0, "") },
        { "wrong magic", blob (0x12345678, (juce::uint32) xml.length(), xml) },
        { "zero length", blob (0x21324356, 0, xml) },
        { "huge length", blob (0x21324356, 0x80000000u, xml) },
        { "not XML", blob (0x21324356, 12, "hello world!") },
        { "another root", blob (0x21324356, (juce::uint32) xml.replace ("settings", "preset").length(), xml.replace ("settings", "preset")) },
    };

    for (const auto& [what, data] : bad)
    {
        p.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_EQ ((int) valueOf (p, "toneshift"), 5) << what;
    }

    pumpUntil ([&] { return p.synth.mappingTree.isValid(); });
    EXPECT_EQ (p.synth.mappingTree[Ids::relativepath].toString(), "Only.kmap") << "the start-up load still ran";

    // The capital letter leaves the text as long as before, so the length of the original XML
    // still fits.
    const auto upper = blob (0x21324356, (juce::uint32) xml.length(), xml.replace ("settings", "Settings"));
    p.setStateInformation (upper.getData(), (int) upper.getSize());
    EXPECT_EQ ((int) valueOf (p, "toneshift"), 9) << "the root tag compares ignoring case";
    EXPECT_FLOAT_EQ (valueOf (p, "attack"), 0.002f) << "a missing parameter takes its default";
}

TEST_F (Processor, RestoreBeforeTheTimerPreventsTheStartUpLoad)
{
    sandbox.writeSet ("A");
    sandbox.writeSet ("B");

    juce::MemoryBlock stateWithB;
    {
        Sampler1AudioProcessor p;
        p.synth.loadMapping (p.config->findMapping ("B.kmap"));
        p.triggerAttachmentUpdates();
        pumpMessages (20);
        p.getStateInformation (stateWithB);
    }

    Sampler1AudioProcessor early;
    // Short enough to come before the start-up load, so the restore finds it still pending; the
    // longer wait afterwards gives that load time to run and do damage if it was not called off.
    pumpMessages (30);
    early.setStateInformation (stateWithB.getData(), (int) stateWithB.getSize());
    pumpMessages (300);
    EXPECT_EQ (early.synth.mappingTree[Ids::relativepath].toString(), "B.kmap");

    Sampler1AudioProcessor late;
    pumpUntil ([&] { return late.synth.mappingTree.isValid(); });
    EXPECT_EQ (late.synth.mappingTree[Ids::relativepath].toString(), "A.kmap") << "start-up load of the first mapping";
    late.setStateInformation (stateWithB.getData(), (int) stateWithB.getSize());
    // Read without pumping: on the message thread the set has been loaded by the time
    // setStateInformation returns.
    EXPECT_EQ (late.synth.mappingTree[Ids::relativepath].toString(), "B.kmap");

    juce::MemoryBlock noMapping;
    {
        // The tree's type becomes the root tag, so this is a valid state that carries one
        // parameter and no loadedmapping.
        juce::ValueTree s ("settings");
        s.setProperty ("toneshift", 2, nullptr);
        juce::AudioProcessor::copyXmlToBinary (*s.createXml(), noMapping);
    }
    late.setStateInformation (noMapping.getData(), (int) noMapping.getSize());
    EXPECT_EQ (late.synth.mappingTree[Ids::relativepath].toString(), "B.kmap") << "no mapping in the state keeps the current one";
}

TEST_F (Processor, DefaultSettingsStartNewInstancesAndFallBack)
{
    sandbox.writeSet ("A");
    sandbox.writeSet ("B");

    {
        Sampler1AudioProcessor p;
        p.synth.loadMapping (p.config->findMapping ("B.kmap"));
        setValue (p, "toneshift", -7);
        // Delivers waiting changes first, so that the settings about to be stored include the new
        // tone shift.
        p.flushAttachmentUpdates();
        p.saveDefaultSettings();
    }

    {
        Sampler1AudioProcessor q;
        EXPECT_EQ ((int) valueOf (q, "toneshift"), -7) << "defaults apply at construction";
        pumpUntil ([&] { return q.synth.mappingTree.isValid(); });
        EXPECT_EQ (q.synth.mappingTree[Ids::relativepath].toString(), "B.kmap");
    }

    // The stored defaults still name this mapping, so the next instance has to fall back to the
    // first one that exists.
    sandbox.sampleFolder().getChildFile ("B.kmap").deleteFile();
    {
        Sampler1AudioProcessor r;
        pumpUntil ([&] { return r.synth.mappingTree.isValid(); });
        EXPECT_EQ (r.synth.mappingTree[Ids::relativepath].toString(), "A.kmap") << "the defaults' mapping is gone";
        r.clearDefaultSettings();
    }

    Sampler1AudioProcessor fresh;
    EXPECT_EQ ((int) valueOf (fresh, "toneshift"), 0);
    EXPECT_FALSE (PluginConfig::openConfigFile()->containsKey ("defaultSettings"));
}

TEST_F (Processor, BusesProgramsAndSilenceWithoutAMapping)
{
    Sampler1AudioProcessor p;

    // Builds a layout with no input bus and a single output bus. The empty layout tested last has
    // no output at all and must be refused.
    const auto layoutWith = [] (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        return layout;
    };
    EXPECT_TRUE (p.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layoutWith (juce::AudioChannelSet::create5point1())));
    EXPECT_FALSE (p.checkBusesLayoutSupported ({}));

    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // There is one program, so a number out of range must leave the current one at 0.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);

    p.prepareToPlay (48000, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    // Stands for what a host may leave in the buffer. With no mapping there is nothing to play,
    // and the block must still come out silent instead of passing this sample on.
    buffer.setSample (0, 5, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent (noteOn (60), 0);
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
    EXPECT_EQ (midi.getNumEvents(), 1) << "the host's MIDI is left alone";

    // Hosts may send blocks without samples; the call just has to come back.
    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);
}

TEST_F (Processor, PlaysTheLoadedSetThroughTheAudioCallback)
{
    sandbox.writeSet ("Set");
    Sampler1AudioProcessor p;
    p.prepareToPlay (44100, 512);
    ASSERT_TRUE (pumpUntil ([&] { return p.synth.mappingTree.isValid(); }));
    // A valid mapping tree says that the mapping was read, not that its samples are ready, so the
    // load is waited for separately before the note is played.
    ASSERT_TRUE (build::waitForLoad (p.synth));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (noteOn (57, 127), 0);
    float loudest = 0.0f;
    // Twenty blocks of 512 samples are 10240 samples, about 0.23 s at 44.1 kHz, which leaves time
    // for the attack. The note goes in with the first block alone; without the clear it would be
    // struck again in each one.
    for (int block = 0; block < 20; ++block)
    {
        p.processBlock (buffer, midi);
        midi.clear();
        loudest = juce::jmax (loudest, buffer.getMagnitude (0, 512));
    }
    EXPECT_GT (loudest, 0.001f);
}
} // namespace
