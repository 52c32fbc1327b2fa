/*
 * Checks state restoration where it is hardest: called from a host's own thread, saved again
 * halfway, with sets that are gone, values that are not finite and states from earlier saves.
 * Parameters hold the restored values as soon as setStateInformation returns. When the call comes
 * from another thread, the settings tree and the sample set follow once the message thread runs,
 * so those tests pump messages before they look at either. On the message thread the whole restore
 * is finished on return, and the checks follow directly.
 */
#include "model/ParameterTable.h"
#include "plugin/Sampler1AudioProcessor.h"
#include "model/SamplerSoundPoint.h"
#include "support/ConfigSandbox.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace
{
class StateRestore : public ::testing::Test
{
protected:
    // Makes the test's own thread the message thread, so work handed over by a host thread waits
    // until the test pumps messages.
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
};

juce::RangedAudioParameter& param (Sampler1AudioProcessor& p, const juce::Identifier& id)
{
    return *p.parameters.getParameter (id.toString());
}

float valueOf (Sampler1AudioProcessor& p, const juce::Identifier& id)
{
    auto& parameter = param (p, id);
    return parameter.convertFrom0to1 (parameter.getValue());
}

// Wraps an element in the blob layout a host would hand back, so tests can restore states that no
// processor has saved.
juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

/** Some attribute of the saved element reads as NaN or infinity. */
bool holdsNonFiniteValue (const juce::XmlElement& saved)
{
    for (int i = 0; i < saved.getNumAttributes(); ++i)
    {
        // Lower case catches NaN as well as nan, and the search also finds -inf. It looks at text
        // values too, so a set whose name contains either word would count as a hit; keep such
        // names out of tests that use this.
        const auto value = saved.getAttributeValue (i).trim().toLowerCase();
        if (value.contains ("nan") || value.contains ("inf"))
            return true;
    }
    return false;
}

// Saves the processor and reads the result with the same reader a restore uses. The result is null
// if that reader refuses the blob.
std::unique_ptr<juce::XmlElement> stateOf (Sampler1AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return Sampler1AudioProcessor::readStateBlob (block.getData(), (int) block.getSize());
}

/** Legal values for every parameter, drawn at random, as a "settings" element. */
std::unique_ptr<juce::XmlElement> randomState (Sampler1AudioProcessor& p, std::mt19937& random, const juce::String& mapping)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto xml = std::make_unique<juce::XmlElement> ("settings");

    for (const auto& info : parameterTable())
    {
        auto& parameter = param (p, info.id);
        // Drawing a position in 0..1 and converting it keeps the value inside the parameter's
        // range and on its steps, whatever the skew.
        const auto value = parameter.convertFrom0to1 (unit (random));
        xml->setAttribute (info.id, (double) value);
    }

    xml->setAttribute ("loadedmapping", mapping);
    return xml;
}

void expectParametersMatch (Sampler1AudioProcessor& p, const juce::XmlElement& state, const char* when)
{
    for (const auto& info : parameterTable())
    {
        auto& parameter = param (p, info.id);
        // Compared as positions in 0..1, so that one tolerance suits ranges as different as 0..1
        // and -1200..1200.
        const auto expected = parameter.convertTo0to1 ((float) state.getDoubleAttribute (info.id));
        EXPECT_NEAR (parameter.getValue(), expected, 1e-4) << info.id.toString() << " " << when;
    }
}

// The settings node is checked against the live parameter and against the state it came from. The
// second tolerance grows with the value: 0.002 near zero, about 2 at 1000 cents.
void expectTreeMatches (Sampler1AudioProcessor& p, const juce::XmlElement& state)
{
    for (const auto& info : parameterTable())
    {
        const auto inTree = (float) (double) p.synth.settings.settings[info.id];
        EXPECT_NEAR (inTree, valueOf (p, info.id), 1e-3) << info.id.toString() << " in the settings node";
        EXPECT_NEAR (inTree, (float) state.getDoubleAttribute (info.id), 2e-3 * (1.0f + std::abs (inTree))) << info.id.toString();
    }
}

SoundLayer* layerNamed (Sampler1AudioProcessor& p, const juce::String& name)
{
    for (auto* layer : p.synth.layers)
        if (layer->getName() == name)
            return layer;
    return nullptr;
}

// A missing layer, an empty one or another kind of point reads as loopOff, so a test that expects
// looping fails cleanly instead of following a null pointer.
LoopMode loopModeOfNotes (Sampler1AudioProcessor& p)
{
    auto* layer = layerNamed (p, "notes");
    auto* sampler = layer != nullptr ? dynamic_cast<SamplerSoundPoint*> (layer->points.getFirst().get()) : nullptr;
    return sampler != nullptr ? sampler->loopMode.get() : LoopMode::loopOff;
}

TEST_F (StateRestore, FromAHostThreadWhileItAutomatesWithTheEditorOpen)
{
    sandbox.writeSet ("A");
    sandbox.writeSet ("B");
    Sampler1AudioProcessor p;
    p.loadSampleSet (p.config->findMapping ("A.kmap"));
    p.updateCheckStarted = true; // no request to the product-information service from here
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    editor->setSize (1150, 430);

    std::mt19937 random (1234);
    std::vector<std::unique_ptr<juce::XmlElement>> states;
    // The states are drawn before the host thread starts, from a fixed seed, so that thread only
    // reads them. The sets alternate, so each restore asks for a different set from the one
    // before; the last round, 11, asks for A.kmap.
    for (int round = 0; round < 12; ++round)
        states.push_back (randomState (p, random, round % 2 == 0 ? "B.kmap" : "A.kmap"));

    std::atomic<bool> hostDone { false };
    // The host thread counts its mismatches and leaves the assertion to the test's thread, after
    // the join.
    std::atomic<int> mismatches { 0 };

    // The host's own thread: automate everything, then restore, then read back at once, the
    // way a validator checks state restoration; the message thread runs all the while.
    std::thread host ([&]
    {
        // A generator of its own, since the standard generators have no locking.
        std::mt19937 hostRandom (99);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (const auto& state : states)
        {
            // Twenty sweeps over the thirty parameters put 600 automation writes right before the
            // restore. None of them may win over it, neither at once nor after the message queue
            // has run.
            for (int sweep = 0; sweep < 20; ++sweep)
                for (auto* parameter : p.getParameters())
                    parameter->setValueNotifyingHost (unit (hostRandom));

            const auto blob = blobOf (*state);
            p.setStateInformation (blob.getData(), (int) blob.getSize());

            for (const auto& info : parameterTable())
            {
                auto& parameter = param (p, info.id);
                const auto expected = parameter.convertTo0to1 ((float) state->getDoubleAttribute (info.id));
                if (std::abs (parameter.getValue() - expected) > 1e-4f)
                    ++mismatches;
            }

            // The saved name has to be the restored set's even while the message thread may still
            // have to load that set.
            const auto saved = stateOf (p);
            if (saved == nullptr || saved->getStringAttribute ("loadedmapping") != state->getStringAttribute ("loadedmapping"))
                ++mismatches;
            juce::Thread::sleep (3);
        }

        hostDone = true;
    });

    // Joining straight away would stop the message loop while the host works, and the overlap of
    // the two threads is what this test is about.
    while (! hostDone)
        pumpMessages (2);
    host.join();
    EXPECT_EQ (mismatches.load(), 0) << "a parameter or the saved set differed right after setStateInformation";

    const auto& last = *states.back();
    ASSERT_TRUE (pumpUntil ([&] { return p.synth.getLoadedMappingName() == last.getStringAttribute ("loadedmapping"); }));
    // Waits a little longer after the set has changed, so that a late message from an earlier
    // round gets its chance to overwrite something.
    pumpMessages (50);
    expectParametersMatch (p, last, "after the message queue ran");
    expectTreeMatches (p, last);

    const auto hammerGain = InstrumentSettings::decibelsToGain ((float) last.getDoubleAttribute ("hammervol"));
    // The tolerance follows the gain: at the top of the range, 20 dB, the gain is 10 and the
    // tolerance 0.011.
    EXPECT_NEAR (layerNamed (p, "hammers")->levelFactor.load(), hammerGain, 1e-3f * (1.0f + hammerGain));
    EXPECT_EQ ((int) loopModeOfNotes (p), (int) std::lround (last.getDoubleAttribute ("loop")));
    // An editor has to be deleted before its processor.
    editor.reset();
}

/** Runs a callback once, on the message thread, the first time a property of the node changes. */
struct WhenPropertyChanges : juce::ValueTree::Listener
{
    WhenPropertyChanges (juce::ValueTree node, const juce::Identifier& id, std::function<void()> onChange)
        : node (node), property (id), callback (std::move (onChange))
    {
        // The member is meant here, not the parameter of the same name. JUCE ties listeners to the
        // ValueTree object they were added to, not to the node it shares, so adding to the
        // parameter would lose the registration when the constructor ends.
        this->node.addListener (this);
    }
    ~WhenPropertyChanges() override { node.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changed) override
    {
        if (changed == property && ! ran)
        {
            // Set before the call, so that a change to the same property made inside the callback
            // cannot start it again.
            ran = true;
            callback();
        }
    }

    juce::ValueTree node;
    juce::Identifier property;
    std::function<void()> callback;
    bool ran = false;
};

TEST_F (StateRestore, AStateSavedWhileARestoreIsAppliedNamesTheRestoredSet)
{
    // A host restores from its own thread; the message thread takes the restore's work up, and
    // while it changes the settings node (before the new set plays) the host saves again.
    sandbox.writeSet ("A");
    sandbox.writeSet ("B");
    Sampler1AudioProcessor p;
    p.loadSampleSet (p.config->findMapping ("A.kmap"));

    juce::XmlElement state ("settings");
    state.setAttribute ("loadedmapping", "B.kmap");
    // This is the property the listener below waits for. A ValueTree reports a write only if the
    // value differs, so it must not be what the node holds already.
    state.setAttribute ("notesearchmode", 1);
    const auto blob = blobOf (state);

    juce::String savedMeanwhile;
    WhenPropertyChanges meanwhile (p.synth.settings.settings, Ids::notesearchmode, [&]
    {
        // Saves from a second thread and waits for it inside the listener, which holds the message
        // thread in the middle of the restore. The save therefore must not wait for the message
        // thread, or neither would go on.
        std::thread host ([&] { savedMeanwhile = stateOf (p)->getStringAttribute ("loadedmapping"); });
        host.join();
    });

    std::thread host ([&] { p.setStateInformation (blob.getData(), (int) blob.getSize()); });
    // No messages run during this join, so the restore has only been handed over when it returns;
    // the pumping below is what starts applying it.
    host.join();
    ASSERT_TRUE (pumpUntil ([&] { return meanwhile.ran && p.synth.getLoadedMappingName() == "B.kmap"; }));
    EXPECT_EQ (savedMeanwhile, "B.kmap");
    EXPECT_EQ (stateOf (p)->getStringAttribute ("loadedmapping"), "B.kmap");

    // A set chosen after a restore that has not run yet wins over the restore's set.
    std::thread later ([&] { p.setStateInformation (blob.getData(), (int) blob.getSize()); });
    // Again joined without pumping, so B.kmap is still waiting when A.kmap is chosen.
    later.join();
    p.loadSampleSet (p.config->findMapping ("A.kmap"));
    // Lets the older restore's message arrive; it must find itself overtaken and leave A.kmap
    // playing.
    pumpMessages (50);
    EXPECT_EQ (p.synth.getLoadedMappingName(), "A.kmap");
    EXPECT_EQ (stateOf (p)->getStringAttribute ("loadedmapping"), "A.kmap");
}

TEST_F (StateRestore, SettingsMadeBeforeALoadReachTheNewSet)
{
    sandbox.writeSet ("A");
    sandbox.writeSet ("B");

    // Picks two settings that live in the layers and sample points themselves. A load brings new
    // ones, which would start with plain values if the settings were not applied to them again.
    const auto prepare = [] (Sampler1AudioProcessor& p)
    {
        param (p, Ids::hammervol).setValueNotifyingHost (param (p, Ids::hammervol).convertTo0to1 (-20.0f));
        param (p, Ids::loop).setValueNotifyingHost (param (p, Ids::loop).convertTo0to1 (2.0f));
    };
    // -20 dB is a gain of 10^(-20 / 20) = 0.1. A failed ASSERT leaves just this lambda, which is
    // why it returns nothing, and the route tells the three callers apart.
    const auto expectApplied = [] (Sampler1AudioProcessor& p, const char* route)
    {
        ASSERT_NE (layerNamed (p, "hammers"), nullptr) << route;
        EXPECT_NEAR (layerNamed (p, "hammers")->levelFactor.load(), 0.1f, 1e-4) << route;
        EXPECT_EQ (loopModeOfNotes (p), LoopMode::loopPingPong) << route;
    };

    {
        Sampler1AudioProcessor p;
        p.loadSampleSet (p.config->findMapping ("A.kmap"));
        prepare (p);
        p.loadSampleSet (p.config->findMapping ("B.kmap"));
        expectApplied (p, "set click");
    }
    {
        Sampler1AudioProcessor p;
        // No set is loaded yet at this point, so the values have to wait in the settings until the
        // start-up load brings layers to apply them to.
        prepare (p);
        ASSERT_TRUE (pumpUntil ([&] { return p.synth.getLoadedMappingName() == "A.kmap"; }));
        expectApplied (p, "start-up load");
    }
    {
        Sampler1AudioProcessor source;
        source.loadSampleSet (source.config->findMapping ("B.kmap"));
        prepare (source);
        const auto state = stateOf (source);

        Sampler1AudioProcessor p;
        // The target first gets a set of its own with default settings, so both the set and the
        // values seen below must come from the restore.
        ASSERT_TRUE (pumpUntil ([&] { return p.synth.getLoadedMappingName() == "A.kmap"; }));
        const auto blob = blobOf (*state);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (p.synth.getLoadedMappingName(), "B.kmap");
        expectApplied (p, "restore");
    }
}

TEST_F (StateRestore, MissingOrNonFiniteValuesTakeTheirDefaults)
{
    Sampler1AudioProcessor p;
    // 0.37 is not the default position of any parameter, so one that the restore leaves alone is
    // noticed.
    for (const auto& info : parameterTable())
        param (p, info.id).setValueNotifyingHost (0.37f);

    // An older project: a few parameters only, one of them not a number at all.
    juce::XmlElement partial ("settings");
    partial.setAttribute ("toneshift", 3);
    partial.setAttribute ("sampleoffset", "nan");
    partial.setAttribute ("outputvol", "inf");
    const auto blob = blobOf (partial);
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ ((int) valueOf (p, Ids::toneshift), 3);
    for (const auto& info : parameterTable())
    {
        if (info.id == Ids::toneshift)
            continue;
        auto& parameter = param (p, info.id);
        EXPECT_FLOAT_EQ (parameter.getValue(), parameter.getDefaultValue()) << info.id.toString();
    }
    // Three defaults are also spelled out as numbers, since the loop above would agree with a
    // wrong default.
    EXPECT_FLOAT_EQ (valueOf (p, Ids::velsens), 1.0f);
    EXPECT_NEAR (valueOf (p, Ids::release), 0.1f, 1e-6);
    EXPECT_EQ ((int) valueOf (p, Ids::pitchbendrange), 2);
    EXPECT_FALSE (holdsNonFiniteValue (*stateOf (p)));
}

TEST_F (StateRestore, AHostsNonFiniteValueIsRefused)
{
    Sampler1AudioProcessor p;
    auto& offset = param (p, Ids::sampleoffset);
    offset.setValueNotifyingHost (offset.convertTo0to1 (1.5f));

    // Infinity never gets this far: the framework clamps a normalised value into 0..1.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN() })
    {
        // NaN compares false with both limits and so passes through a clamp unchanged. The checks
        // below follow it along its path: parameter, settings node, engine copy and saved state.
        offset.setValueNotifyingHost (bad);
        pumpMessages (20);
        EXPECT_TRUE (std::isfinite (offset.getValue()));
        EXPECT_NEAR (valueOf (p, Ids::sampleoffset), 1.5f, 1e-4) << "the value the instrument held stands";
        EXPECT_TRUE (std::isfinite ((double) p.synth.settings.settings[Ids::sampleoffset]));
        EXPECT_TRUE (std::isfinite (p.synth.settings.sampleOffset.get()));
        EXPECT_FALSE (holdsNonFiniteValue (*stateOf (p)));
    }

    // The other direction, from the settings node to the parameter. velsens was not touched
    // before, so the 1 expected below is the value it already held.
    p.synth.settings.settings.setProperty (Ids::velsens, std::numeric_limits<double>::quiet_NaN(), nullptr);
    EXPECT_FLOAT_EQ (valueOf (p, Ids::velsens), 1.0f) << "a non-finite tree value does not reach the parameter";
    EXPECT_FLOAT_EQ ((float) (double) p.synth.settings.settings[Ids::velsens], 1.0f) << "and is put back";
}

TEST_F (StateRestore, AMissingSetNeverReplacesThePlayingSetsName)
{
    sandbox.writeSet ("A");
    // A state that names a set which does not exist. Which name is saved afterwards depends on
    // whether something is already playing, hence the two instances.
    juce::XmlElement gone ("settings");
    gone.setAttribute ("loadedmapping", "Gone.kmap");
    const auto blob = blobOf (gone);

    Sampler1AudioProcessor playing;
    playing.loadSampleSet (playing.config->findMapping ("A.kmap"));
    playing.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (playing.synth.getLoadedMappingName(), "A.kmap") << "the old set keeps playing";
    EXPECT_EQ (stateOf (playing)->getStringAttribute ("loadedmapping"), "A.kmap") << "and is saved with the project";

    Sampler1AudioProcessor silent;
    silent.setStateInformation (blob.getData(), (int) blob.getSize());
    // Gives a start-up load time to happen. A.kmap is there to be taken, but the restored state
    // has named a set, so the instance stays silent instead of picking another.
    pumpMessages (250);
    EXPECT_EQ (silent.synth.getLoadedMappingName(), "") << "nothing to play";
    EXPECT_EQ (stateOf (silent)->getStringAttribute ("loadedmapping"), "Gone.kmap") << "kept for when the set is back";
}

TEST_F (StateRestore, OnlyKnownKeysAreRestoredAndSaved)
{
    Sampler1AudioProcessor p;
    // The blob is put together by hand, with the length counted in bytes, so the 250 unknown
    // attributes go in just as written.
    std::string text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings detunecents=\"12\" notesearchmode=\"1\"");
    for (int i = 0; i < 250; ++i)
        text += " junk" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    text += "/>";
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    const auto blob = out.getMemoryBlock();

    p.setStateInformation (blob.getData(), (int) blob.getSize());
    const auto saved = stateOf (p);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getIntAttribute ("detunecents"), 12);
    EXPECT_EQ (saved->getIntAttribute ("notesearchmode"), 1) << "a known setting that is no parameter is kept";
    EXPECT_FALSE (saved->hasAttribute ("junk0"));
    // Allows at most seven attributes beyond the parameters: room for the few other known
    // settings, far too little for the 250 unknown ones.
    EXPECT_LT (saved->getNumAttributes(), (int) parameterTable().size() + 8);
    EXPECT_FALSE (p.synth.settings.settings.hasProperty ("junk17"));
    EXPECT_EQ ((int) p.synth.settings.noteSearchMode.get(), 1);
}
} // namespace

namespace
{
/** A state saved by version 2.0.0 before its XML reader changed (the text of the blob). */
const char* const stateSavedBy200 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <settings attack=\"0.04999999701976776\" decay=\"0.4000000059604645\" "
    "sustain=\"0.0\" release=\"2.500000476837158\" velsens=\"0.5999999642372131\" toneshift=\"-3.0\" hammervol=\"-6.0\" "
    "pedalvol=\"0.0\" noisevol=\"0.0\" notevol=\"0.0\" outputvol=\"-2.0\" detunecents=\"12.0\" reversesamplers=\"1.0\" "
    "reversesamplelength=\"1.0\" reversesamplelengthbpm=\"0.25\" midichannel=\"3.0\" pitchbendrange=\"7.0\" "
    "sampleoffset=\"0.09999999403953552\" forwardcompressamount=\"0.0\" reversecompressamount=\"0.25\" loop=\"1.0\" "
    "useGlobalADSR=\"1\" forwardcompressvoices=\"0.0\" reversecompressvoices=\"0.25\" loadedmapping=\"Quellin Demo Piano.kmap\"/>";

TEST_F (StateRestore, AStateSavedByAnEarlierVersionRestoresAsItWasSaved)
{
    const auto earlier = juce::parseXML (stateSavedBy200); // our own text: the framework may read it
    ASSERT_NE (earlier, nullptr);

    Sampler1AudioProcessor p;
    const auto blob = blobOf (*earlier);
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    const auto saved = stateOf (p);
    ASSERT_NE (saved, nullptr);
    // Compares as text, so a number must come back with the same digits, such as
    // 2.500000476837158. The loop walks the earlier state's attributes and leaves the newer ones
    // aside. The set it names is not in the sandbox, and with nothing playing its name is kept as
    // well.
    for (int i = 0; i < earlier->getNumAttributes(); ++i)
        EXPECT_EQ (saved->getStringAttribute (earlier->getAttributeName (i)), earlier->getAttributeValue (i)) << earlier->getAttributeName (i);
    EXPECT_FLOAT_EQ (valueOf (p, "release"), 2.5f);
    EXPECT_FLOAT_EQ (valueOf (p, "detunecents"), 12.0f);

    // Saved before the piano's pedals, resonance, velocity curve and polyphony: they take their defaults.
    EXPECT_EQ ((int) valueOf (p, "pedalmode"), 0);
    EXPECT_FLOAT_EQ (valueOf (p, "softpedal"), 4.0f);
    EXPECT_EQ (valueOf (p, "resonance"), 0.0f);
    EXPECT_NEAR (valueOf (p, "velocitycurve"), 1.0f, 1e-4f);
    EXPECT_EQ (p.synth.settings.pedalMode.get(), 0);
    EXPECT_EQ (p.synth.settings.resonanceLevel.get(), 0.0f);
    EXPECT_NEAR (p.synth.settings.velocityCurve.get(), 1.0f, 1e-3f) << "close enough to read as linear, exactly";
    // The polyphony range is linear with whole steps, so it is compared exactly, unlike the
    // velocity curve, which passes through a skew.
    EXPECT_EQ (valueOf (p, "polyphony"), 64.0f);
    EXPECT_EQ (p.synth.noteVoiceLimit(), 64) << "the instrument's voices, exactly";
    EXPECT_NEAR (saved->getDoubleAttribute ("softpedal"), 4.0, 1e-6) << "and are saved from now on";
}
} // namespace

namespace
{
/** The four settings whose engine-side copies once had defaults of their own, as the engine
    reads them once a state or the stored defaults are applied. */
struct LoadedLengths
{
    // In the parameters' own units; a syncedLength of 0.25 is the length shown as 1/4.
    float decay, release, reverseLength, syncedLength;
};

// Reads the engine's copies, not the parameters, and checks on the way that the combined envelope
// reports the same decay and release.
LoadedLengths lengthsOf (Sampler1AudioProcessor& p)
{
    const auto& s = p.synth.settings;
    const auto envelope = s.getGlobalADSR();
    EXPECT_FLOAT_EQ (envelope.decay, s.decay.get());
    EXPECT_FLOAT_EQ (envelope.release, s.release.get());
    return { s.decay.get(), s.release.get(), s.reverseSampleLength.get(), s.reverseSampleLengthBpm.get() };
}

// Looks at the engine's copies and the parameters separately, so a default that differs on one
// side is seen even if the other is right.
void expectLengths (Sampler1AudioProcessor& p, const LoadedLengths& expected, const juce::String& what)
{
    const auto got = lengthsOf (p);
    EXPECT_NEAR (got.decay, expected.decay, 1e-6f) << what;
    EXPECT_NEAR (got.release, expected.release, 1e-6f) << what;
    EXPECT_NEAR (got.reverseLength, expected.reverseLength, 1e-6f) << what;
    EXPECT_NEAR (got.syncedLength, expected.syncedLength, 1e-6f) << what;
    EXPECT_NEAR (valueOf (p, Ids::decay), expected.decay, 1e-6f) << what;
    EXPECT_NEAR (valueOf (p, Ids::release), expected.release, 1e-6f) << what;
    EXPECT_NEAR (valueOf (p, Ids::reversesamplelength), expected.reverseLength, 1e-6f) << what;
    EXPECT_NEAR (valueOf (p, Ids::reversesamplelengthbpm), expected.syncedLength, 1e-6f) << what;
}

// What these states and stored defaults have always loaded to: a key that is missing takes the
// parameter's default, never a value of the engine's own.
const struct
{
    const char* what;
    const char* settings;
    // A key absent from the settings is expected at its parameter's default, in the order 0.4,
    // 0.1, 1, 0.25. The second row gives release alone, so only its second number differs, 5
    // instead of 0.1.
    LoadedLengths expected;
} earlierSettings[] {
    { "an empty element", "<settings/>", { 0.4f, 0.1f, 1.0f, 0.25f } },
    { "a few keys", "<settings toneshift=\"3\" release=\"5\"/>", { 0.4f, 5.0f, 1.0f, 0.25f } },
    { "the four keys only",
      "<settings decay=\"2\" release=\"0.5\" reversesamplelength=\"3\" reversesamplelengthbpm=\"4\"/>",
      { 2.0f, 0.5f, 3.0f, 4.0f } },
    { "version 2.0.0's", stateSavedBy200, { 0.4f, 2.5f, 1.0f, 0.25f } },
};

TEST_F (StateRestore, EarlierStatesAndStoredDefaultsLoadTheLengthsTheyAlwaysHad)
{
    for (const auto& c : earlierSettings)
    {
        const auto xml = juce::parseXML (c.settings);
        ASSERT_NE (xml, nullptr) << c.what;

        {
            Sampler1AudioProcessor p;
            const auto blob = blobOf (*xml);
            p.setStateInformation (blob.getData(), (int) blob.getSize());
            expectLengths (p, c.expected, juce::String ("state: ") + c.what);
        }

        // The same settings now take the second route. They must be stored before the next
        // processor is built, because construction is when defaults are read.
        PluginConfig::openConfigFile()->setValue (
            "defaultSettings", xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        {
            Sampler1AudioProcessor p;
            expectLengths (p, c.expected, juce::String ("stored defaults: ") + c.what);
        }
        // Removed again so that the next row's state is restored into an instance with plain
        // defaults, and so that the new instance after the loop starts from them too.
        PluginConfig::openConfigFile()->removeValue ("defaultSettings");
    }

    Sampler1AudioProcessor fresh;
    expectLengths (fresh, { 0.4f, 0.1f, 1.0f, 0.25f }, "a new instance");
}
} // namespace
