/*
 * Connects the host to the synthesizer, with the instrument's settings tree as the shared state.
 * Each parameter is bound to a property of that tree, and some bindings also push their value into
 * the layers or the voice compression. Saving writes the tree, not the parameter state; restoring
 * loads the tree, then the sample mapping it names, then reruns the bindings. A one-shot timer
 * loads a first mapping unless a restored state cancels it.
 */
#include "Sampler1AudioProcessor.h"

#include "ParameterLayout.h"
#include "editor/Sampler1AudioProcessorEditor.h"
#include "model/SamplerSoundPoint.h"
#include "model/UntrustedXml.h"

namespace
{
// Shared by saving, clearing and both startup steps; a different key would leave defaults already
// stored unread.
constexpr const char* defaultSettingsKey = "defaultSettings";
} // namespace

// The volume targets point at this object's own name lists, which are declared before the map and
// so exist when it is filled. The bindings are made before the saved defaults are loaded, so that
// they are already listening to the tree, and the last step queues a full update.
Sampler1AudioProcessor::Sampler1AudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "piano", createParameterLayout()),
      layerVolumeTargets { { "hammervol", &hammerLayerNames },
                           { "noisevol", &noiseLayerNames },
                           { "notevol", &noteLayerNames },
                           { "pedalvol", &pedalLayerNames } },
      synth ([this] { return getPlayHead(); })
{
    forwardCompressAmount.referTo (synth.settings.settings, "forwardcompressamount", nullptr);
    reverseCompressAmount.referTo (synth.settings.settings, "reversecompressamount", nullptr);

    createAttachments();
    synth.settings.useGlobalADSR = true;
    applyDefaultSettings();
    // Delays the first mapping load by 100 ms; a state restored before then stops the timer.
    startTimer (100);
    triggerAttachmentUpdates();
}

Sampler1AudioProcessor::~Sampler1AudioProcessor()
{
    // The bindings hold references to the parameters and the tree, so they go while both still
    // exist.
    stopTimer();
    attachments.clear();
}

void Sampler1AudioProcessor::createAttachments()
{
    auto& tree = synth.settings.settings;

    for (const auto child : parameters.state)
    {
        const auto id = child["id"].toString();
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        // Stays empty for a parameter not matched below, whose binding then only mirrors the
        // value.
        std::function<void (float)> effect;
        if (layerVolumeTargets.count (id) > 0)
            effect = [this, id] (float v) { applyLayerVolume (id, v); };
        else if (id == "reversesamplers" || id == "forwardcompressamount" || id == "reversecompressamount")
            effect = [this] (float) { applyVoiceCompression(); };
        else if (id == "loop")
            effect = [this] (float v) { applyLoopMode (v); };

        attachments.add (new ValueParameterAttachment (*parameter, tree, juce::Identifier (id), std::move (effect)));
    }
}

// Sets one gain on each layer whose name is listed, so "pedalvol" reaches both "pedal on" and
// "pedal off". It touches just the layers present now, which is why every mapping load in this
// class is followed by triggerAttachmentUpdates(). The lookup throws for an unknown id;
// createAttachments installs this effect only for ids in the map.
void Sampler1AudioProcessor::applyLayerVolume (const juce::String& parameterID, float decibels)
{
    const auto gain = InstrumentSettings::decibelsToGain (decibels);
    const auto& names = *layerVolumeTargets.at (parameterID);

    for (auto* layer : synth.layers)
        if (names.contains (layer->getName()))
            layer->setLevel (gain);
}

// Rewrites both settings whichever of the three parameters changed. The amounts are read from the
// tree, which the binding has written before it runs its effect.
void Sampler1AudioProcessor::applyVoiceCompression()
{
    synth.settings.forwardCompressVoices.setValue (forwardCompressAmount.get(), nullptr);
    synth.settings.reverseCompressVoices.setValue (reverseCompressAmount.get(), nullptr);
}

void Sampler1AudioProcessor::applyLoopMode (float choice)
{
    // The value is a choice index, a small whole number that a float holds exactly, so comparing
    // with == works. Any other index means off.
    const auto mode = choice == 1.0f ? LoopMode::loopOn : choice == 2.0f ? LoopMode::loopPingPong : LoopMode::loopOff;

    for (auto* layer : synth.layers)
        if (layer->trigger.get() == SoundLayer::noteOn)
            for (auto* point : layer->points)
                if (auto* sampler = dynamic_cast<SamplerSoundPoint*> (point))
                    sampler->loopMode.setValue (mode, nullptr);
}

void Sampler1AudioProcessor::triggerAttachmentUpdates()
{
    for (auto* a : attachments)
        a->triggerUpdate();
}

void Sampler1AudioProcessor::flushAttachmentUpdates()
{
    for (auto* a : attachments)
        a->flushUpdate();
}

void Sampler1AudioProcessor::prepareToPlay (double sampleRate, int)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);

    // An LV2 host learns parameter values only from the plug-in's notifications: each start (after
    // creating the plug-in or restoring a project) tells it every one.
    if (wrapperType == wrapperType_LV2)
        for (auto* parameter : getParameters())
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void Sampler1AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // Old contents of the host's buffer must not reach the output; a buffer already marked as
    // cleared is not cleared twice.
    if (! buffer.hasBeenCleared())
        buffer.clear();

    synth.renderNextBlock (buffer, midiMessages, 0, buffer.getNumSamples());
}

bool Sampler1AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

juce::AudioProcessorEditor* Sampler1AudioProcessor::createEditor()
{
    return new Sampler1AudioProcessorEditor (*this);
}

void Sampler1AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = synth.settings.settings.createXml())
        copyXmlToBinary (*xml, destData);
}

// The layout is a 4-byte marker, a 4-byte little-endian text length, then the XML text. At least
// one byte must follow the header, which also keeps the subtraction below from wrapping.
std::unique_ptr<juce::XmlElement> Sampler1AudioProcessor::readStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return nullptr;

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // Refuses an empty text and lengths that would be negative as a signed 32-bit number.
    if (length == 0 || length >= 0x80000000u)
        return nullptr;

    // The stored length is capped by what was really passed in: with 108 bytes and a stored length
    // of 500, 100 bytes are parsed.
    const auto available = (size_t) sizeInBytes - 8;
    return UntrustedXml::parse (bytes + 8, juce::jmin ((size_t) length, available), UntrustedXml::settingsLimits);
}

void Sampler1AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateBlob (data, sizeInBytes);
    // Refused data returns before anything changes, and a pending first mapping load still runs.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("settings"))
        return;

    synth.settings.loadFrom (juce::ValueTree::fromXml (*xml));

    const auto entry = config->findMapping (synth.settings.settings[Ids::loadedmapping].toString());
    if (! entry.isEmpty())
        synth.loadMapping (entry);

    // Without this the pending timer could replace the restored mapping. The global ADSR flag is
    // set after the load so that the saved settings do not decide it.
    stopTimer();
    synth.settings.useGlobalADSR = true;
    triggerAttachmentUpdates();
}

// Restores settings only; the mapping they name is loaded later by timerCallback. A missing key or
// text that does not parse leaves the settings as they are.
void Sampler1AudioProcessor::applyDefaultSettings()
{
    const auto file = PluginConfig::openConfigFile();
    if (! file->containsKey (defaultSettingsKey))
        return;

    if (const auto xml = UntrustedXml::parse (file->getValue (defaultSettingsKey), UntrustedXml::settingsLimits))
        synth.settings.loadFrom (juce::ValueTree::fromXml (*xml));
}

// Runs once. The mapping named in the settings is used only when defaults are stored and the
// configuration still finds it; otherwise the first configured mapping is loaded, or none when the
// list is empty.
void Sampler1AudioProcessor::timerCallback()
{
    stopTimer();

    const bool hasDefaults = PluginConfig::openConfigFile()->containsKey (defaultSettingsKey);

    if (hasDefaults)
    {
        const auto entry = config->findMapping (synth.settings.settings[Ids::loadedmapping].toString());
        if (! entry.isEmpty())
        {
            synth.loadMapping (entry);
            triggerAttachmentUpdates();
            return;
        }
    }

    if (! config->mappings.empty())
    {
        synth.loadMapping (config->mappings.front());
        triggerAttachmentUpdates();
    }
}

bool Sampler1AudioProcessor::saveDefaultSettings()
{
    auto file = PluginConfig::openConfigFile();
    // Stored as XML text, the form applyDefaultSettings parses. If no XML can be made, the earlier
    // defaults stay and the result tells only whether the file was written.
    if (const auto xml = synth.settings.settings.createXml())
        file->setValue (defaultSettingsKey, xml.get());
    return file->save(); // written even when unchanged, so that the answer is the file's
}

bool Sampler1AudioProcessor::clearDefaultSettings()
{
    auto file = PluginConfig::openConfigFile();
    file->removeValue (defaultSettingsKey);
    return file->save();
}

// The plug-in wrapper calls this for each new instance and owns the result.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Sampler1AudioProcessor();
}
