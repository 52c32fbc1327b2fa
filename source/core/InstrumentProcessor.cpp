/*
 * Turns host parameters, saved states and MIDI into the settings, layer levels, loop modes and
 * tuning of one synthesizer. Parameter values are the source of truth: bindings copy them into the
 * settings node and run the side effects. A restore sets the parameters on the calling thread,
 * then parks its tree and sample-set work in pendingRestore for the message thread, and saving
 * reads that same record under stateLock. The first sample set comes from a one-shot timer, which
 * a host's restored state cancels. Loading a set has to be followed by a flush of the bindings,
 * because new layers know nothing of the current values.
 */
#include "InstrumentProcessor.h"

#include "ParameterLayout.h"
#include "platform/RegularFile.h"
#include "model/SamplerSoundPoint.h"
#include "model/UntrustedXml.h"

namespace
{
// Holds a whole saved state as XML. Its mere presence also makes timerCallback try the wanted set
// before the first one in the list.
constexpr const char* defaultSettingsKey = "defaultSettings";
} // namespace

// The target map stores pointers to this object's own name lists, which stay valid because they
// are members declared before the map and the class cannot be copied.
InstrumentProcessor::InstrumentProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "piano", createParameterLayout()),
      layerVolumeTargets { { Ids::hammervol.toString(), &hammerLayerNames },
                           { Ids::noisevol.toString(), &noiseLayerNames },
                           { Ids::notevol.toString(), &noteLayerNames },
                           { Ids::pedalvol.toString(), &pedalLayerNames } },
      synth ([this] { return getPlayHead(); })
{
    // With the parameters' defaults, as every setting a parameter feeds.
    const auto bind = [this] (juce::CachedValue<float>& amount, const juce::Identifier& id)
    { amount.referTo (synth.settings.settings, id, nullptr, parameterInfo (id).defaultValue); };
    bind (forwardCompressAmount, Ids::forwardcompressamount);
    bind (reverseCompressAmount, Ids::reversecompressamount);

    // Nothing else knows this instance yet, so the defaults go in directly, whatever the
    // thread, before any binding exists that could defer work to the message thread.
    applyDefaultSettings();
    // The restore inside applyDefaultSettings flushed an empty list of bindings, so it is the
    // flush below that carries the default values into the settings node and the tuning.
    createAttachments();
    synth.settings.useGlobalADSR = true;
    flushAttachmentUpdates();
    // Loading a sample set is put off by 100 ms, which gives the host time to hand over a saved
    // state first; setStateInformation then stops this timer.
    startTimer (100);
}

InstrumentProcessor::~InstrumentProcessor()
{
    // Taken before anything is dismantled, so that no timer callback, deferred restore or binding
    // update can run on the message thread halfway through.
    if (! isMessageThreadOrLocked())
        teardownLock.lock = std::make_unique<juce::MessageManagerLock>();

    stopTimer();
    cancelPendingUpdate();
    attachments.clear();
}

// Without a message manager there is no message loop to defer to, so the answer is true and the
// caller does its work in place.
bool InstrumentProcessor::isMessageThreadOrLocked()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager();
}

void InstrumentProcessor::createAttachments()
{
    auto& tree = synth.settings.settings;

    for (const auto& info : parameterTable())
    {
        const auto id = info.id.toString();
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        // Stays empty for parameters whose only effect is their value in the settings node.
        std::function<void (float)> effect;
        switch (info.effect)
        {
            // The id is captured by value because the binding keeps this function long after the
            // loop's local is gone. Compression and tuning ignore the value passed in, since they
            // gather several values themselves.
            case ParameterEffect::layerVolume: effect = [this, id] (float v) { applyLayerVolume (id, v); }; break;
            case ParameterEffect::voiceCompression: effect = [this] (float) { applyVoiceCompression(); }; break;
            case ParameterEffect::loopMode: effect = [this] (float v) { applyLoopMode (v); }; break;
            case ParameterEffect::tuning: effect = [this] (float) { applyTuning(); }; break;
            case ParameterEffect::none: break;
        }

        attachments.add (new ValueParameterAttachment (*parameter, tree, info.id, std::move (effect)));
    }
}

// Each parameter marked layerVolume in the table needs an entry in layerVolumeTargets, as at()
// throws for an unknown id. One parameter can drive several layers: the pedal volume sets both
// "pedal on" and "pedal off".
void InstrumentProcessor::applyLayerVolume (const juce::String& parameterID, float decibels)
{
    const auto gain = InstrumentSettings::decibelsToGain (decibels);
    const auto& names = *layerVolumeTargets.at (parameterID);

    for (auto* layer : synth.layers)
        if (names.contains (layer->getName()))
            layer->setLevel (gain);
}

// Copies both amounts whichever parameter called for it. They are read from the settings node, so
// the node must already hold the new value.
void InstrumentProcessor::applyVoiceCompression()
{
    synth.settings.forwardCompressVoices.setValue (forwardCompressAmount.get(), nullptr);
    synth.settings.reverseCompressVoices.setValue (reverseCompressAmount.get(), nullptr);
}

// A choice of 1 loops, 2 loops back and forth, and 0 or anything else turns looping off. Layers
// not triggered by note-on are left alone, as are sample points that bring their own loop setting.
void InstrumentProcessor::applyLoopMode (float choice)
{
    const auto mode = choice == 1.0f ? LoopMode::loopOn : choice == 2.0f ? LoopMode::loopPingPong : LoopMode::loopOff;

    for (auto* layer : synth.layers)
        if (layer->trigger.get() == SoundLayer::noteOn)
            for (auto* point : layer->points)
                if (auto* sampler = dynamic_cast<SamplerSoundPoint*> (point); sampler != nullptr && ! sampler->ownLoop.get())
                    sampler->loopMode.setValue (mode, nullptr);
}

// Recomputes the complete tuning table from the current parameters and Scala texts. It runs for
// each tuning parameter change, so the parsed scale and mapping are cached between calls.
void InstrumentProcessor::applyTuning()
{
    SavedSettings::ScalaFiles files;
    {
        const juce::ScopedLock sl (stateLock);
        files = scalaFiles;
    }

    // Texts come from saved states too: read again only when they change.
    if (! (files == readScalaFiles))
    {
        // Remembered before parsing, so a text that fails is not parsed again on the next
        // parameter change and its message in tuningProblem stays.
        readScalaFiles = files;
        scale.reset();
        keyboardMapping.reset();
        tuningProblem = {};

        if (files.scaleText.isNotEmpty())
        {
            auto read = Scala::readScale (files.scaleText.toStdString());
            if (read.ok())
                scale = std::move (read.value);
            else
                tuningProblem = files.scalePath + ": " + juce::String (read.error);
        }
        // A keyboard mapping is read only when a usable scale exists; if the scale failed, its
        // error remains the one reported.
        if (scale.has_value() && files.mappingText.isNotEmpty())
        {
            auto read = Scala::readMapping (files.mappingText.toStdString());
            if (read.ok())
                keyboardMapping = std::move (read.value);
            else
                tuningProblem = files.mappingPath + ": " + juce::String (read.error);
        }
    }

    const auto value = [this] (const juce::Identifier& id) { return (double) parameters.getRawParameterValue (id.toString())->load(); };

    TuningSettings settings;
    settings.referenceHz = value (Ids::referencepitch);
    settings.temperament = (int) value (Ids::temperament);
    settings.key = (int) value (Ids::temperamentkey);
    settings.stretch = value (Ids::stretch);
    settings.scale = scale;
    settings.mapping = keyboardMapping;
    synth.tuning.publish (TuningTable::compute (settings));
}

// Checks the file completely before touching scalaFiles, so a refused file leaves the tuning as it
// was. The parse result is dropped here; applyTuning parses the stored text again, by the same
// path as texts from a saved state.
juce::String InstrumentProcessor::loadScalaFile (const juce::File& file, bool isScale)
{
    juce::MemoryBlock data;
    if (const auto refused = readRegularFile (file, Scala::maxBytes, data); refused.isNotEmpty())
        return file.getFileName() + ": " + refused;

    const std::string_view text (static_cast<const char*> (data.getData()), data.getSize());
    if (! UntrustedXml::isValidUtf8 (text.data(), text.size()))
        return file.getFileName() + ": not a Scala file: it is not text";

    const auto error = isScale ? Scala::readScale (text).error : Scala::readMapping (text).error;
    if (! error.empty())
        return file.getFileName() + ": " + juce::String (error);

    {
        const juce::ScopedLock sl (stateLock);
        auto& path = isScale ? scalaFiles.scalePath : scalaFiles.mappingPath;
        auto& content = isScale ? scalaFiles.scaleText : scalaFiles.mappingText;
        path = file.getFullPathName();
        content = juce::String::fromUTF8 (text.data(), (int) text.size());
    }
    applyTuning();
    return {};
}

juce::String InstrumentProcessor::loadScale (const juce::File& file) { return loadScalaFile (file, true); }

juce::String InstrumentProcessor::loadKeyboardMapping (const juce::File& file) { return loadScalaFile (file, false); }

// Empty texts differ from the ones last read, which makes applyTuning drop the parsed scale, the
// mapping and any old problem message.
void InstrumentProcessor::clearScala()
{
    {
        const juce::ScopedLock sl (stateLock);
        scalaFiles = {};
    }
    applyTuning();
}

SavedSettings::ScalaFiles InstrumentProcessor::getScalaFiles() const
{
    const juce::ScopedLock sl (stateLock);
    return scalaFiles;
}

void InstrumentProcessor::triggerAttachmentUpdates()
{
    for (auto* a : attachments)
        a->triggerUpdate();
}

void InstrumentProcessor::flushAttachmentUpdates()
{
    for (auto* a : attachments)
        a->applyNow();
}

void InstrumentProcessor::loadSampleSet (const MappingEntry& entry)
{
    {
        // A set chosen now replaces the set of a restore still waiting for this thread.
        const juce::ScopedLock sl (stateLock);
        // Clears only the mapping: the restore's other settings still have to reach the tree. With
        // the mapping empty, currentSettings stops naming the restore's set.
        if (pendingRestore.has_value())
            pendingRestore->mapping = {};
    }

    // Must come before the load, which uses the streaming options in force at that moment. Asking
    // on each load lets a changed configuration take effect with the next set.
    applyStorageSetting();
    synth.loadMapping (entry);
    flushAttachmentUpdates(); // the new layers get the current levels, loop modes and compression
}

void InstrumentProcessor::applyStorageSetting()
{
    StreamingOptions options;
    options.storage = storageChoice.value_or (PluginConfig::getSampleStorage());
    synth.setStreaming (options);
}

void InstrumentProcessor::prepareToPlay (double sampleRate, int)
{
    synth.setCurrentPlaybackSampleRate (sampleRate);

    // An LV2 host learns parameter values only from the plug-in's notifications: each start (after
    // creating the plug-in or restoring a project) tells it every one.
    if (wrapperType == wrapperType_LV2)
        for (auto* parameter : getParameters())
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void InstrumentProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) QUELLIN_NONBLOCKING
{
    if (! buffer.hasBeenCleared())
        buffer.clear();

    // Passed on for each block, because a host may switch between live playback and offline
    // rendering.
    synth.setOffline (isNonRealtime());
    synth.renderNextBlock (buffer, midiMessages, 0, buffer.getNumSamples());
}

bool InstrumentProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto main = layouts.getMainOutputChannelSet();
    return main == juce::AudioChannelSet::mono() || main == juce::AudioChannelSet::stereo();
}

void InstrumentProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    copyXmlToBinary (*currentSettings().toXml(), destData);
}

// Builds the state from parameter values and the fields under stateLock, not from the settings
// node, so it can run off the message thread. values[i] belongs to row i of parameterTable(), and
// a value that is not finite is replaced by its default.
SavedSettings InstrumentProcessor::currentSettings() const
{
    auto s = SavedSettings::defaults (parameters);
    const auto& table = parameterTable();

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto* parameter = parameters.getParameter (table[i].id.toString());
        const auto value = parameter->convertFrom0to1 (parameter->getValue());
        if (std::isfinite (value))
            s.values[i] = value;
    }

    // Read under the lock: a restore's job leaves it only once its set is the playing one.
    const juce::ScopedLock sl (stateLock);

    // The order matters. If set A plays while a restore of B is pending, B is saved; otherwise the
    // playing set is; with nothing playing, the last wanted name is kept, so a missing set's name
    // survives being saved again.
    if (pendingRestore.has_value() && ! pendingRestore->mapping.isEmpty())
        s.loadedMapping = pendingRestore->saved.loadedMapping;
    else if (const auto playing = synth.getLoadedMappingName(); playing.isNotEmpty())
        s.loadedMapping = playing;
    else
        s.loadedMapping = wantedMappingName;

    s.noteSearchMode = savedNoteSearchMode;
    s.globalADSR = savedGlobalADSR;
    s.hasGlobalADSR = hasSavedGlobalADSR;
    s.scala = scalaFiles;
    return s;
}

// Expects two little-endian 32-bit words, the magic number and the text length, followed by the
// XML text. At least one byte of text must follow the eight header bytes.
std::unique_ptr<juce::XmlElement> InstrumentProcessor::readStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return nullptr;

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || length >= 0x80000000u)
        return nullptr;

    // The stored length is a claim, so it is capped by what was really passed: a blob of 108 bytes
    // claiming 5000 is parsed as 100 bytes, and one claiming 60 as 60.
    const auto available = (size_t) sizeInBytes - 8;
    return UntrustedXml::parse (bytes + 8, juce::jmin ((size_t) length, available), UntrustedXml::settingsLimits);
}

void InstrumentProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateBlob (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (Ids::settings.toString()))
        return;

    // Reached only with a usable state; a malformed one leaves the timer running, so the default
    // set still loads. Once stopped, the timer cannot replace the restored set, even if that set
    // turns out to be missing.
    stopTimer();
    restore (SavedSettings::fromXml (*xml, parameters), true, false);
}

void InstrumentProcessor::restore (const SavedSettings& saved, bool loadItsMapping, bool applyHere)
{
    const auto& table = parameterTable();
    for (size_t i = 0; i < table.size(); ++i)
        setParameterValue (table[i].id, saved.values[i]);

    // Stays empty when the caller wants no set, the state names none or the set is not found; the
    // playing set is then kept.
    MappingEntry entry;
    if (loadItsMapping && saved.loadedMapping.isNotEmpty())
        entry = config->findMapping (saved.loadedMapping);

    {
        const juce::ScopedLock sl (stateLock);
        wantedMappingName = saved.loadedMapping; // kept for a later retry when the set is missing
        savedNoteSearchMode = saved.noteSearchMode;
        savedGlobalADSR = saved.globalADSR;
        hasSavedGlobalADSR = saved.hasGlobalADSR;
        scalaFiles = saved.scala;
        // Replaces an older restore that has not been applied yet, whose parameter values were
        // overwritten above anyway. The new generation number marks it as different work.
        pendingRestore = PendingRestore { saved, entry, ++restoreGeneration };
    }

    if (applyHere || isMessageThreadOrLocked())
        applyPendingRestore();
    else
        triggerAsyncUpdate();
}

void InstrumentProcessor::handleAsyncUpdate()
{
    applyPendingRestore();
}

void InstrumentProcessor::applyPendingRestore()
{
    // The job stays pending until its set is the playing one, so that a state saved meanwhile
    // from another thread names the restored set, never the one it replaces.
    std::optional<PendingRestore> job;
    {
        const juce::ScopedLock sl (stateLock);
        // Works on a copy, so the lock is not held during a long load and other threads can still
        // save the state.
        job = pendingRestore;
    }

    if (! job.has_value())
        return;

    // If a host thread stores restore 5 while 4 is being applied here, the generations differ and
    // 5 stays pending for its own update.
    const auto done = [this, generation = job->generation]
    {
        const juce::ScopedLock sl (stateLock);
        if (pendingRestore.has_value() && pendingRestore->generation == generation)
            pendingRestore.reset();
    };

    auto& tree = synth.settings.settings;

    // A void value means the state had no such property, so an earlier one is removed and not left
    // over. The global ADSR below is handled differently: when absent from the state, the tree
    // keeps its current value.
    if (job->saved.noteSearchMode.isVoid())
        tree.removeProperty (Ids::notesearchmode, nullptr);
    else
        tree.setProperty (Ids::notesearchmode, job->saved.noteSearchMode, nullptr);

    if (job->saved.hasGlobalADSR)
        tree.setProperty (Ids::globalADSR, job->saved.globalADSR, nullptr);

    synth.settings.useGlobalADSR = true;

    if (! job->mapping.isEmpty())
    {
        applyStorageSetting();
        synth.loadMapping (job->mapping);
    }

    done();

    // The parameters already hold the restored values (and anything a host set since): the
    // bindings read them now, write them into the node and apply their side effects to the
    // current layers. No deferred work carries a value of its own.
    flushAttachmentUpdates();
}

void InstrumentProcessor::setParameterValue (const juce::Identifier& id, float value)
{
    auto* parameter = parameters.getParameter (id.toString());
    const auto normalised = parameter->convertTo0to1 (value);

    // Comparing normalised values spares the host a gesture and a change notice for each parameter
    // that a restore leaves as it is.
    if (parameter->getValue() == normalised)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}

void InstrumentProcessor::applyDefaultSettings()
{
    const auto file = PluginConfig::openConfigFile();
    if (! file->containsKey (defaultSettingsKey))
        return;

    // The set is not loaded here, but restore records its name in wantedMappingName, where
    // timerCallback looks it up. Text that does not parse leaves the parameters at their own
    // defaults.
    if (const auto xml = UntrustedXml::parse (file->getValue (defaultSettingsKey), UntrustedXml::settingsLimits))
        restore (SavedSettings::fromXml (*xml, parameters), false, true);
}

void InstrumentProcessor::timerCallback()
{
    // Makes the timer fire once; without this a set would be loaded again every 100 ms.
    stopTimer();

    // The temporary closes the file at the end of this statement, so the configuration is not kept
    // locked while samples load.
    const bool hasDefaults = PluginConfig::openConfigFile()->containsKey (defaultSettingsKey);

    if (hasDefaults)
    {
        juce::String wanted;
        {
            const juce::ScopedLock sl (stateLock);
            wanted = wantedMappingName;
        }

        const auto entry = config->findMapping (wanted);
        if (! entry.isEmpty())
        {
            loadSampleSet (entry);
            return;
        }
    }

    // Reached without stored defaults, or when their set is not found. With an empty list no set
    // is loaded.
    if (! config->mappings.empty())
        loadSampleSet (config->mappings.front());
}

bool InstrumentProcessor::saveDefaultSettings()
{
    auto file = PluginConfig::openConfigFile();
    file->setValue (defaultSettingsKey, currentSettings().toXml().get());
    return file->save(); // written even when unchanged, so that the answer is the file's
}

// Affects instances created later, which then start from the parameters' defaults and the first
// mapping; this one keeps its current settings.
bool InstrumentProcessor::clearDefaultSettings()
{
    auto file = PluginConfig::openConfigFile();
    file->removeValue (defaultSettingsKey);
    return file->save();
}
