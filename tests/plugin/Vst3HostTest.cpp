// Loads the built quellin.vst3 through the framework's own VST3 hosting, as a host would.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
/** Points the plug-in's configuration at a private folder holding the demo set. */
struct HostedSandbox
{
    // `root` is already initialised here, although it is declared further down, because members
    // are set up before the constructor's body runs.
    HostedSandbox()
    {
        root.createDirectory();
        const auto samples = root.getChildFile ("programs/corvane/quellin/samples");
        samples.createDirectory();
        for (const auto& f : juce::File (QUELLIN_TEST_SAMPLES).findChildFiles (juce::File::findFiles, false))
            f.copyFileTo (samples.getChildFile (f.getFileName()));

        // The environment belongs to the whole process and the last argument overwrites earlier
        // values, so each test's sandbox replaces the one before. It must be set before a plug-in
        // instance is created.
        setenv ("QUELLIN_USER_DATA_DIR", root.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        setenv ("QUELLIN_PROGRAMS_DIR", root.getChildFile ("programs").getFullPathName().toRawUTF8(), 1);
    }

    ~HostedSandbox() { root.deleteRecursively(); }

    // The process id and a random number keep test runs going on side by side out of each other's
    // folders.
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("quellin-host-" + juce::String ((int) getpid()) + "-"
                                         + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
};

/** The plug-in's own state inside the host's wrapper, as text. */
juce::String innerState (juce::AudioPluginInstance& instance)
{
    // The state is nested: the host's binary block wraps an XML element, whose IComponent child
    // holds the plug-in's own block as base64 text.
    juce::MemoryBlock outer;
    instance.getStateInformation (outer);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (outer.getData(), (int) outer.getSize());
    // An empty result makes the callers' `contains` checks fail instead of crashing the test.
    if (xml == nullptr || xml->getChildByName ("IComponent") == nullptr)
        return {};

    juce::MemoryBlock inner;
    // Reads JUCE's own base64 form, which starts with the size; a standard decoder would not do.
    inner.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText());
    const auto* text = static_cast<const char*> (inner.getData());
    // If no '<' is found, `start` is the end of the block and the text comes out empty.
    const auto start = std::find (text, text + inner.getSize(), '<'); // past the binary header
    return juce::String::fromUTF8 (start, (int) (text + inner.getSize() - start));
}

// Scans the built bundle before each test and creates instances from what it found. Tests must
// release their instances before the fixture goes, as the format and the message thread behind
// them are members here.
class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile (descriptions, QUELLIN_VST3_BUNDLE);
        // A fatal failure in SetUp skips the test body, so tests may use `descriptions[0]` without
        // checking.
        ASSERT_EQ (descriptions.size(), 1) << QUELLIN_VST3_BUNDLE;
    }

    // ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
    // null is returned; callers assert on it themselves.
    std::unique_ptr<juce::AudioPluginInstance> create()
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription (*descriptions[0], 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // Runs the message loop for `ms` milliseconds. Nothing else runs it in these tests, so timers
    // and posted messages wait until this is called.
    static void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Declared first so that it is destroyed last, after the format and the sandbox.
    juce::ScopedJuceInitialiser_GUI framework;
    HostedSandbox sandbox;
    std::unique_ptr<juce::VST3PluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

TEST_F (HostedPlugin, IdentifiesAsAnInstrumentFromCorvane)
{
    const auto& d = *descriptions[0];
    EXPECT_EQ (d.name, "quellin");
    EXPECT_EQ (d.manufacturerName, "corvane");
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.version, "2.0");
    EXPECT_EQ (d.pluginFormatName, "VST3");
}

TEST_F (HostedPlugin, PublishesTheParametersBesideTheControllerEmulation)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);

    // The order is the parameter index, which the state test relies on: it reaches "Detune" as
    // number 11.
    const char* names[] = { "Attack", "Decay", "Sustain", "Release", "Velocity Sensitivity", "Tone Shift", "Hammer Volume",
                            "Pedal Volume", "Noise Volume", "Note Volume", "Output Volume", "Detune", "Reverse",
                            "Reverse Length", "Reverse Length Synced", "Midi Channel", "Pitch Bend Range", "Sample Start",
                            "Voice Compression Forward", "Voice Compression Reverse", "Loop Tails", "Pedal", "Soft Pedal",
                            "Resonance", "Velocity Curve", "Reference Pitch", "Temperament", "Temperament Key", "Stretch",
                            "Polyphony" };
    constexpr int numOwn = (int) std::size (names);

    const auto& params = instance->getParameters();
    // Fatal, because the loop below indexes the first `numOwn` parameters. The full count is then
    // 30 + 2080 + 1 = 2111.
    ASSERT_GE (params.size(), numOwn);
    for (int i = 0; i < numOwn; ++i)
        EXPECT_EQ (params[i]->getName (100), names[i]);

    // 16 channels x 130 emulated controllers carry pedals and the pitch wheel; the wrapper adds bypass.
    EXPECT_EQ (params.size(), numOwn + 16 * 130 + 1);
    // Released first, so that the pump can deliver messages left over from the teardown while the
    // framework still exists.
    instance.reset();
    pump (10);
}

TEST_F (HostedPlugin, PlaysTheDemoSetAndRoundTripsItsState)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 512);

    // The start-up load picks the only mapping in the sample folder a moment after creation.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    // Polls instead of waiting a fixed time: each round pumps messages for 20 ms, then plays the
    // note for 8 blocks, about 85 ms of audio, and the loop stops at the first round that is
    // heard.
    for (int attempt = 0; attempt < 100 && loudest < 1.0e-4f; ++attempt)
    {
        pump (20);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 0);
        for (int block = 0; block < 8; ++block)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
            // The events belong to the first block only; left in, the note would start again in
            // each block.
            midi.clear();
            loudest = juce::jmax (loudest, buffer.getMagnitude (0, 512));
        }
        // Ends the note in each round, so that the next one does not start on a key still held.
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        instance->processBlock (buffer, midi);
    }
    EXPECT_GT (loudest, 1.0e-4f) << "the demo set sounds through the host";

    // The sustain pedal reaches the plug-in through the host's controller emulation: a note
    // released under the pedal keeps sounding, one released without it falls silent.
    // Note 60 sounded above, so a point that answers it is loaded even if the rest still loads.
    const auto levelAfterRelease = [&] (bool withPedal)
    {
        juce::MidiBuffer events;
        // The pedal goes down at frame 0 and the note starts at frame 1, so the pedal is already
        // held when the key is released in the next block.
        if (withPedal)
            events.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
        events.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110), 1);
        buffer.clear();
        instance->processBlock (buffer, events);
        events.clear();
        events.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        float level = 0.0f;
        for (int block = 0; block < 30; ++block) // about 0.3 s after the release
        {
            buffer.clear();
            instance->processBlock (buffer, events);
            events.clear();
            // Only the last five of the 30 blocks count, from about 0.27 s to 0.32 s after the
            // release, so the normal fade of an unpedalled note is not taken for a held one.
            if (block >= 25)
                level = juce::jmax (level, buffer.getMagnitude (0, 512));
        }
        // Lifts the pedal and silences the channel, then renders about 0.1 s, so that the next
        // call does not measure what this one left sounding.
        events.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
        events.addEvent (juce::MidiMessage::allSoundOff (1), 1);
        for (int block = 0; block < 10; ++block)
        {
            buffer.clear();
            instance->processBlock (buffer, events);
            events.clear();
        }
        return level;
    };
    pump (300); // let the loader finish the set
    EXPECT_GT (levelAfterRelease (true), 1.0e-4f) << "held by the pedal";
    EXPECT_LT (levelAfterRelease (false), 1.0e-4f) << "released without it";

    auto* detune = instance->getParameters()[11];
    detune->setValueNotifyingHost (0.75f);
    // Gives the plug-in time to take over the new value before its state is saved.
    pump (50);

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    EXPECT_GT (state.getSize(), 8u);

    // Created while the first still runs and from the same folders, so only the saved state can
    // bring the changed detune across.
    auto second = create();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());
    pump (100);
    EXPECT_NEAR (second->getParameters()[11]->getValue(), 0.75f, 1e-3f);

    EXPECT_TRUE (innerState (*second).contains ("loadedmapping=\"Quellin Demo Piano.kmap\""));
    // The normalised 0.75 must be stored as 600 in the plug-in's own unit. The closing quote is
    // left out so that decimals after it still match.
    EXPECT_TRUE (innerState (*second).contains ("detunecents=\"600"));

    instance->releaseResources();
    instance.reset();
    second.reset();
    pump (10);
}
} // namespace
