#include "model/ParameterTable.h"
#include "plugin/Sampler1AudioProcessor.h"
#include "support/ConfigSandbox.h"
#include "support/InstrumentBuilder.h"
#include "support/Rendering.h"

#include <gtest/gtest.h>

namespace
{
/** Values no instrument ever saved, for every setting a state or the stored defaults hold. The
    rule they meet: a finite number reads as the nearest legal value of its parameter; anything
    else (NaN, an infinity, text, nothing) reads as the parameter's default. */
const char* const absurdValues[] = { "1e30", "-1e30", "nan", "inf", "-inf", "99999999999999999999", "abc", "" };

/** The settings that are no parameter but that a saved state holds. */
const juce::Identifier* const otherSettings[] = { &Ids::toneshift, &Ids::notesearchmode, &Ids::useGlobalADSR,
                                                  &Ids::forwardcompressvoices, &Ids::reversecompressvoices };

class AbsurdSettings : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
    ConfigSandbox sandbox;
};

float valueOf (Sampler1AudioProcessor& p, const ParameterInfo& info)
{
    auto* parameter = p.parameters.getParameter (info.id.toString());
    return parameter->convertFrom0to1 (parameter->getValue());
}

/** What the parameter must read after `text` was restored into it. */
float expectedValue (Sampler1AudioProcessor& p, const ParameterInfo& info, const juce::String& text)
{
    auto* parameter = p.parameters.getParameter (info.id.toString());
    const auto& range = parameter->getNormalisableRange();
    const double number = text.getDoubleValue();
    const bool isNumber = text.isNotEmpty() && text.containsOnly ("0123456789.eE+-") && std::isfinite (number);
    if (! isNumber)
        return parameter->convertFrom0to1 (parameter->getDefaultValue());
    return range.snapToLegalValue ((float) juce::jlimit ((double) range.start, (double) range.end, number));
}

/** The parameter `id` (if it is one) reads as the rule has `text` read. */
void expectRestoredAs (Sampler1AudioProcessor& p, const juce::Identifier& id, const char* text, const std::string& when)
{
    for (const auto& info : parameterTable())
        if (info.id == id)
        {
            EXPECT_NEAR (valueOf (p, info), expectedValue (p, info, text), 1e-4f) << when;
        }
}

/** Every parameter and its settings-node property are legal and agree (the engine's copies of the
    node are the engine tests' concern); the settings that are no parameter hold values the
    engine knows. */
void expectLegal (Sampler1AudioProcessor& p, const std::string& when)
{
    const auto& s = p.synth.settings;
    for (const auto& info : parameterTable())
    {
        const auto value = valueOf (p, info);
        const auto id = info.id.toString();
        EXPECT_TRUE (std::isfinite (value) && value >= info.start && value <= info.end) << id << " = " << value << when;
        EXPECT_NEAR ((double) s.settings[info.id], value, 1e-3 * (1.0 + std::abs (value)))
            << id << " in the node" << when;
    }

    const auto mode = s.settings[Ids::notesearchmode];
    EXPECT_TRUE (mode.isVoid() || (mode.isInt() && (int) mode >= 0 && (int) mode <= 2)) << "notesearchmode" << when;
    EXPECT_TRUE (s.useGlobalADSR.get()) << when;
    for (const auto* voices : { &s.forwardCompressVoices, &s.reverseCompressVoices })
        EXPECT_TRUE (voices->get() >= 0.0f && voices->get() <= 1.0f) << "compressed voices " << voices->get() << when;
}

/** A chord, held and let go: every sample finite and within what the loudest legal settings give. */
void expectSaneOutput (Sampler1AudioProcessor& p, const std::string& when)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float loudest = 0.0f;
    bool finite = true;
    for (int block = 0; block < 12; ++block)
    {
        midi.clear();
        for (const int note : { 45, 57, 64 })
            if (block == 0)
                midi.addEvent (noteOn (note, 127), 0);
            else if (block == 8)
                midi.addEvent (noteOff (note), 0);
        p.processBlock (buffer, midi);
        finite = finite && allFinite (buffer);
        loudest = juce::jmax (loudest, buffer.getMagnitude (0, buffer.getNumSamples()));
    }
    EXPECT_TRUE (finite) << when;
    EXPECT_LT (loudest, 100.0f) << when;
    p.synth.allNotesOff (0, false);
}

juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

std::unique_ptr<juce::XmlElement> stateOf (Sampler1AudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return Sampler1AudioProcessor::readStateBlob (block.getData(), (int) block.getSize());
}

/** A state saved now reloads to the same values: restored and saved again, every setting the
    first save held reads the same. */
void expectStableRoundTrip (Sampler1AudioProcessor& p, const std::string& when)
{
    const auto saved = stateOf (p);
    ASSERT_NE (saved, nullptr);
    const auto blob = blobOf (*saved);
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    const auto again = stateOf (p);
    for (int i = 0; i < saved->getNumAttributes(); ++i)
        EXPECT_EQ (again->getStringAttribute (saved->getAttributeName (i)), saved->getAttributeValue (i))
            << saved->getAttributeName (i) << when;
}

/** Every setting the table and the state know, as the cases name them. */
std::vector<juce::Identifier> everySetting()
{
    std::vector<juce::Identifier> ids;
    for (const auto& info : parameterTable())
        ids.push_back (info.id);
    for (const auto* id : otherSettings)
        if (std::find (ids.begin(), ids.end(), *id) == ids.end())
            ids.push_back (*id);
    return ids;
}

std::string describe (const juce::Identifier& id, const char* value, const char* door)
{
    return std::string (" (") + id.toString().toStdString() + "=\"" + value + "\" " + door + ")";
}

TEST_F (AbsurdSettings, RestoredStatesReadLegalPlaySaneAndSaveStable)
{
    sandbox.writeSet ("Set");
    Sampler1AudioProcessor p;
    p.prepareToPlay (48000, 512);
    p.loadSampleSet (p.config->findMapping ("Set.kmap"));
    ASSERT_TRUE (build::waitForLoad (p.synth));

    // The state of a fresh instance, the set left out so that each restore keeps the one playing.
    auto base = stateOf (p);
    base->removeAttribute (Ids::loadedmapping);

    for (const auto& id : everySetting())
        for (const auto* value : absurdValues)
        {
            const auto when = describe (id, value, "restored");
            auto state = std::make_unique<juce::XmlElement> (*base);
            state->setAttribute (id, value);
            const auto blob = blobOf (*state);
            p.setStateInformation (blob.getData(), (int) blob.getSize());

            expectRestoredAs (p, id, value, when);
            expectLegal (p, when);
            expectSaneOutput (p, when);
            expectStableRoundTrip (p, when);
        }
}

TEST_F (AbsurdSettings, StoredDefaultSettingsReadLegalPlaySaneAndSaveStable)
{
    sandbox.writeSet ("Set");
    std::unique_ptr<juce::XmlElement> base;
    {
        Sampler1AudioProcessor fresh;
        base = stateOf (fresh);
        base->removeAttribute (Ids::loadedmapping);
    }

    for (const auto& id : everySetting())
        for (const auto* value : absurdValues)
        {
            const auto when = describe (id, value, "as stored defaults");
            auto stored = std::make_unique<juce::XmlElement> (*base);
            stored->setAttribute (id, value);
            {
                auto file = PluginConfig::openConfigFile();
                file->setValue ("defaultSettings", stored.get());
                ASSERT_TRUE (file->save());
            }

            Sampler1AudioProcessor p;
            expectRestoredAs (p, id, value, when);
            expectLegal (p, when);

            p.prepareToPlay (48000, 512);
            p.loadSampleSet (p.config->findMapping ("Set.kmap"));
            ASSERT_TRUE (build::waitForLoad (p.synth));
            expectSaneOutput (p, when);
            expectStableRoundTrip (p, when);
        }
}

} // namespace
