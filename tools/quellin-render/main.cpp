// quellin-render: renders a standard MIDI file through the instrument, offline, like a host.
#include "CommandLine.h"
#include "model/UntrustedXml.h"
#include "platform/RegularFile.h"
#include "plugin/Sampler1AudioProcessor.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <unistd.h>

namespace
{
const char* const usageText =
    "usage: quellin-render --samples DIR --mapping FILE.kmap --midi FILE.mid --out FILE.wav\n"
    "                      [--rate HZ] [--block FRAMES] [--tail SECONDS] [--param ID=VALUE]...\n"
    "                      [--automate SECONDS:ID=VALUE]... [--state-in FILE] [--state-out FILE]\n"
    "                      [--storage automatic|memory|disk] [--realtime]\n";

/** A parameter set to a value (in its own units) at a moment of the render. */
struct Automation
{
    // Counted from the start of the render, never negative: parseAutomation refuses less than 0.
    double seconds = 0.0;
    juce::String id;
    float value = 0.0f;
    // Stays 0 until placeAutomations works it out, which needs the sample rate and the length of
    // the render.
    juce::int64 frame = 0; // where the block is split for it
};

// What the command line asks for, filled by parse. The defaults hold for options that are not
// given.
struct Options
{
    // An empty File means the option was not given. Only samples gets a fallback, the folder of
    // the mapping.
    juce::File samples, mapping, midi, out, stateIn, stateOut;
    double rate = 48000.0;
    int block = 512;
    double tail = 3.0;
    std::vector<std::pair<juce::String, float>> params;
    std::vector<Automation> automations; // in time order
    // Empty without --storage; main hands it to the processor in either case.
    std::optional<SampleStorage> storage;
    bool realtime = false; // blocks at the host's pace, notes never waiting for the disk
};

// Returns the code it is given, so that main can print and leave in one statement. Code 2 marks a
// wrong command line and adds the usage text.
int fail (const juce::String& message, int code = 1)
{
    std::fprintf (stderr, "quellin-render: %s\n", message.toRawUTF8());
    if (code == 2)
        std::fputs (usageText, stderr);
    return code;
}

/** The whole text as a finite number, or nothing. */
std::optional<double> strictNumber (const juce::String& text)
{
    // start and end point into this string, so it has to live until the last test.
    const auto trimmed = text.trim();
    const char* start = trimmed.toRawUTF8();
    char* end = nullptr;
    const double value = std::strtod (start, &end);
    // Text left after the number refuses it: "48k" stops at the k. strtod also reads "nan" and
    // "inf", which isfinite turns away.
    if (trimmed.isEmpty() || end == start || *end != 0 || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

/** SECONDS:ID=VALUE; whether the ID exists and the value is in its range is checked against the
    processor's parameters later. */
bool parseAutomation (const juce::String& text, Options& o, juce::String& error)
{
    // The text is cut up before its shape is tested, and the tests below run from the shape to the
    // parts. "2.5:cutoff=800" gives 2.5, "cutoff" and 800.
    const auto seconds = strictNumber (text.upToFirstOccurrenceOf (":", false, false));
    const auto id = text.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = strictNumber (text.fromFirstOccurrenceOf ("=", false, false));
    if (! text.containsChar (':') || ! text.containsChar ('=') || id.isEmpty())
        error = "--automate wants SECONDS:ID=VALUE, not " + text;
    else if (! seconds.has_value() || *seconds < 0.0)
        error = "--automate " + text + ": the time must be a number of seconds, 0 or more";
    else if (! value.has_value())
        error = "--automate " + text + ": the value must be a number";
    else
    {
        const Automation a { *seconds, id, (float) *value };
        // Stable: changes at one moment apply in the order given.
        const auto later = std::upper_bound (o.automations.begin(), o.automations.end(), a,
                                             [] (const Automation& x, const Automation& y)
                                             { return x.seconds < y.seconds; });
        // The list must stay in time order, because the render looks only at the next entry. With
        // entries at 1, 2 and 2 seconds, another at 2 goes in last.
        o.automations.insert (later, a);
    }
    // Success is read from the message, so the caller must pass in an empty error.
    return error.isEmpty();
}

/** Options that take no value; true when `arg` was one. */
bool parseFlag (const juce::String& arg, Options& o)
{
    if (arg != "--realtime")
        return false;
    o.realtime = true;
    return true;
}

// Fills the options from the arguments, then checks the numbers' ranges and that the required
// files are named. Whether those files exist is left to main. An option given twice keeps the
// later value, except --param and --automate, which add up.
bool parse (const juce::StringArray& args, Options& o, juce::String& error)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Flags are tried first; otherwise --realtime as the last argument would be reported as
        // missing its value.
        if (parseFlag (arg, o))
            continue;
        if (i + 1 >= args.size())
        {
            error = "missing value after " + arg;
            return false;
        }

        const auto& value = args[++i];
        if (arg == "--samples")
            o.samples = cwd.getChildFile (value);
        else if (arg == "--mapping")
            o.mapping = cwd.getChildFile (value);
        else if (arg == "--midi")
            o.midi = cwd.getChildFile (value);
        else if (arg == "--out")
            o.out = cwd.getChildFile (value);
        else if (arg == "--state-in")
            o.stateIn = cwd.getChildFile (value);
        else if (arg == "--state-out")
            o.stateOut = cwd.getChildFile (value);
        else if (arg == "--rate")
            o.rate = value.getDoubleValue();
        else if (arg == "--block")
            o.block = value.getIntValue();
        else if (arg == "--tail")
            o.tail = value.getDoubleValue();
        else if (arg == "--storage" && (value == "automatic" || value == "memory" || value == "disk"))
            o.storage = sampleStorageFromText (value);
        else if (arg == "--automate")
        {
            if (! parseAutomation (value, o, error))
                return false;
        }
        else if (arg == "--param" && value.containsChar ('='))
        {
            // Only the first "=" separates ID and value. A --param without one never gets here and
            // is reported as an unexpected argument.
            const auto number = strictNumber (value.fromFirstOccurrenceOf ("=", false, false));
            if (! number.has_value())
            {
                error = "--param " + value + ": the value must be a number";
                return false;
            }
            o.params.push_back ({ value.upToFirstOccurrenceOf ("=", false, false).trim(), (float) *number });
        }
        else
        {
            error = "unexpected argument: " + arg;
            return false;
        }
    }

    // The ranges of rate and tail are written as "not inside" because a NaN fails every comparison
    // and so is refused too.
    if (o.mapping == juce::File() || o.midi == juce::File() || o.out == juce::File())
        error = "--mapping, --midi and --out are required";
    else if (! (o.rate >= 8000.0 && o.rate <= 384000.0))
        error = "--rate must be between 8000 and 384000";
    else if (o.block < 1 || o.block > 65536)
        error = "--block must be between 1 and 65536";
    else if (! (o.tail >= 0.0 && o.tail <= 600.0))
        error = "--tail must be between 0 and 600 seconds";

    if (o.samples == juce::File())
        o.samples = o.mapping.getParentDirectory();

    return error.isEmpty();
}

// Redraws one line of stderr in place, for the loading of the samples and for the render.
void showProgress (const char* what, double fraction)
{
    // Redirected output gets no bar, since the carriage returns would fill a log with repeated
    // lines.
    if (! isatty (fileno (stderr)))
        return;

    constexpr int width = 40;
    // 0.5 gives 20 of the 40 marks. The limits keep both string lengths below from going negative,
    // which as size_t would become huge.
    const int filled = juce::jlimit (0, width, (int) (fraction * width));
    std::fprintf (stderr, "\r%-8s [%s%s] %3d%%", what, std::string ((size_t) filled, '#').c_str(),
                  std::string ((size_t) (width - filled), '.').c_str(), (int) (fraction * 100.0));
    // A finished bar ends its line, so that the next message starts on a fresh one.
    if (fraction >= 1.0)
        std::fputc ('\n', stderr);
    std::fflush (stderr);
}

/** All tracks of the file on one timeline, in seconds. */
juce::MidiMessageSequence readPerformance (const juce::File& file, juce::String& error)
{
    constexpr size_t maxMidiBytes = 64 * 1024 * 1024; // far beyond any performance
    juce::MemoryBlock bytes;
    // On failure an empty sequence is returned, but a file without events gives one as well, so
    // the caller must look at error.
    if (const auto problem = readRegularFile (file, maxMidiBytes, bytes); problem.isNotEmpty())
    {
        error = "cannot read MIDI file " + file.getFullPathName() + " (" + problem + ")";
        return {};
    }

    juce::MidiFile midi;
    // false makes the stream read from bytes without a copy, so bytes must outlive it.
    juce::MemoryInputStream in (bytes, false);
    if (! midi.readFrom (in))
    {
        error = "cannot read MIDI file " + file.getFullPathName();
        return {};
    }

    // Done before the tracks are merged, while the file still holds its tempo events and time
    // format together. From here on, time stamps are seconds.
    midi.convertTimestampTicksToSeconds();
    juce::MidiMessageSequence all;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        all.addSequence (*midi.getTrack (t), 0.0);
    // The render walks the events with one index and stops at the first that is too late, so they
    // have to be in time order.
    all.sort();
    return all;
}

/** Why the parameter cannot take the value (in its own units), or empty. */
juce::String rangeProblem (const juce::RangedAudioParameter& parameter, const juce::String& id, float value)
{
    const auto& range = parameter.getNormalisableRange();
    // Both ends of the range are allowed. A NaN would fail both comparisons and be reported.
    if (value >= range.start && value <= range.end)
        return {};
    return id + " takes " + juce::String::formatted ("%g to %g, not %g", range.start, range.end, value);
}

/** Restores the saved state, then sets the parameters given on the command line. */
juce::String configure (Sampler1AudioProcessor& processor, const Options& options, int& exitCode)
{
    // A bad state file gives 1; the parameter checks below change it to 2, which makes fail print
    // the usage as well. The value means something only when a message is returned.
    exitCode = 1;
    if (options.stateIn != juce::File())
    {
        // Room for the header, the largest settings text and its closing zero byte.
        juce::MemoryBlock state;
        const auto problem = readRegularFile (options.stateIn, UntrustedXml::settingsLimits.maxBytes + 9, state);
        // The blob is test-read first because setStateInformation returns nothing and could not
        // report a failure.
        if (problem.isNotEmpty()
            || Sampler1AudioProcessor::readStateBlob (state.getData(), (int) state.getSize()) == nullptr)
            return "unreadable state file: " + options.stateIn.getFullPathName()
                   + (problem.isNotEmpty() ? " (" + problem + ")" : juce::String());
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    for (const auto& [id, value] : options.params)
    {
        auto* parameter = processor.parameters.getParameter (id);
        if (parameter == nullptr)
        {
            exitCode = 2;
            return "no parameter with the ID " + id;
        }
        if (const auto problem = rangeProblem (*parameter, id, value); problem.isNotEmpty())
        {
            exitCode = 2;
            return "--param: " + problem;
        }
        // The host side works with 0 to 1, so the value is converted from its own units: in a
        // linear range of 0 to 10, 2.5 becomes 0.25. With an ID given twice, the later value
        // stays.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    return {};
}

/** Every automation names a parameter, lies in its range and within the render; each gets the
    frame the render splits its block at (the frame a MIDI event at that time plays at). */
juce::String placeAutomations (Sampler1AudioProcessor& processor, std::vector<Automation>& automations, double rate,
                               juce::int64 totalFrames)
{
    for (auto& a : automations)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (a.id));
        if (parameter == nullptr)
            return "--automate: no parameter with the ID " + a.id;

        if (const auto problem = rangeProblem (*parameter, a.id, a.value); problem.isNotEmpty())
            return "--automate: " + problem;

        // Rounded down just as render does for MIDI events, so that a change and a note at the
        // same time meet on one frame: 0.5 s at 48000 Hz is frame 24000.
        a.frame = (juce::int64) std::floor (a.seconds * rate);
        // Frames count from 0, so the frame equal to totalFrames is already one too far and its
        // change would never be applied.
        if (a.frame >= totalFrames)
            return "--automate: "
                   + juce::String::formatted ("%g s is past the end of the render (%.3f s)", a.seconds,
                                              (double) totalFrames / rate);
    }
    return {};
}

/** Sets every automated parameter whose frame has come, as a host's automation would. */
void applyAutomations (Sampler1AudioProcessor& processor, const std::vector<Automation>& automations, juce::int64 frame,
                       size_t& next)
{
    // next is the caller's and only moves forward, so each change is made once. Several changes on
    // one frame are all made in this one call, in list order.
    for (; next < automations.size() && automations[next].frame <= frame; ++next)
    {
        // Not tested for null: placeAutomations must have run before, and it refuses IDs that do
        // not exist.
        auto* parameter = processor.parameters.getParameter (automations[next].id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (automations[next].value));
    }
}

/** The block's length, cut short where the next automation falls inside it. */
int framesBeforeAutomation (const std::vector<Automation>& automations, size_t next, juce::int64 start, int count)
{
    // A block of 512 from frame 1024 with a change at 1200 is cut to 176 frames, and the next one
    // starts at 1200. Call applyAutomations for start first: it leaves only later changes, so the
    // result is at least 1. A result of 0 would keep the render loop from advancing.
    if (next < automations.size() && automations[next].frame < start + count)
        return (int) (automations[next].frame - start);
    return count;
}

// Gathered over both channels; main divides the sum by twice the number of frames to get the RMS.
struct Levels
{
    float peak = 0.0f;
    double sumSquares = 0.0;
};

/** Playing at the host's pace: each block is asked for when the one before would have played,
    as an audio device asks, and how long the longest took. */
struct Pacing
{
    bool enabled = false;
    // The moment frame 0 is due. Main sets it again just before the render.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double worstBlockSeconds = 0.0;
    double blockSeconds = 0.0; // what the host allows one block

    /** Times one block's processing. */
    template <typename Process>
    void time (Process&& process)
    {
        // Measured in offline renders too, though only reportPacing shows the result.
        const auto began = std::chrono::steady_clock::now();
        process();
        worstBlockSeconds = juce::jmax (
            worstBlockSeconds, std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count());
    }

    /** Sleeps until the block after `framesDone` is due. */
    void waitForNext (juce::int64 framesDone, double rate) const
    {
        // The due time is counted from the start and not from the last wake-up, so oversleeping
        // does not add up. 48000 frames at 48000 Hz are due one second after start. When the
        // render is behind, the time has passed and there is no wait.
        if (enabled)
            std::this_thread::sleep_until (start
                                           + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                                               std::chrono::duration<double> ((double) framesDone / rate)));
    }
};

/** What a paced render tells: frames late, the disk thread's CPU, the worst block. */
void reportPacing (const Pacing& pacing, Sampler1AudioProcessor& processor)
{
    // Null when the set is not streamed from disk; the disk figures are then printed as 0.
    const auto streamed = processor.synth.getStreamedMonolith();
    std::printf ("real time: %lld frames late, disk thread %.2f s of CPU (%lld seeks), worst block %.2f ms of %.2f ms "
                 "(%.2fx)\n",
                 (long long) processor.synth.getLateFrames(),
                 streamed != nullptr ? streamed->getDiskThreadSeconds() : 0.0,
                 (long long) (streamed != nullptr ? streamed->getDiskSeeks() : 0), pacing.worstBlockSeconds * 1e3,
                 pacing.blockSeconds * 1e3, pacing.worstBlockSeconds / juce::jmax (pacing.blockSeconds, 1.0e-9));
}

/** Plays the performance through the processor in host-sized blocks into the writer. */
Levels render (Sampler1AudioProcessor& processor, const juce::MidiMessageSequence& performance, const Options& options,
               juce::int64 totalFrames, juce::AudioFormatWriter& writer, Pacing& pacing)
{
    // Sized for the longest block, so that the shorter ones can reuse its memory.
    juce::AudioBuffer<float> block (2, options.block);
    juce::MidiBuffer midi;
    int nextEvent = 0;
    Levels levels;

    size_t nextAutomation = 0;

    // Has no step of its own, because start moves on by the length each block really had.
    for (juce::int64 start = 0; start < totalFrames;)
    {
        // Changes due at start are made before the block is measured, so the block runs up to the
        // next change with its parameters settled.
        applyAutomations (processor, options.automations, start, nextAutomation);
        const int count = framesBeforeAutomation (options.automations, nextAutomation, start,
                                                  (int) juce::jmin ((juce::int64) options.block, totalFrames - start));
        // The buffer is reused, and events left from the last block would otherwise play again.
        midi.clear();

        while (nextEvent < performance.getNumEvents())
        {
            const auto* event = performance.getEventPointer (nextEvent);
            const auto frame = (juce::int64) std::floor (event->message.getTimeStamp() * options.rate);
            // The event belongs to a later block. nextEvent stays on it, so the next round takes
            // it up from here.
            if (frame >= start + count)
                break;
            // Meta events such as tempo or track names are passed over but still counted by
            // nextEvent. Positions are relative to the block: frame 1100 in a block from 1024 goes
            // in at 76, and the clamp keeps the position from going below 0.
            if (! event->message.isMetaEvent())
                midi.addEvent (event->message, (int) juce::jmax ((juce::int64) 0, frame - start));
            ++nextEvent;
        }

        // The last argument keeps the allocation when the block shrinks, so a full block after a
        // short one needs no new memory.
        block.setSize (2, count, false, false, true);
        // Only the processor's work is timed; measuring levels and writing the file stay out of
        // it.
        pacing.time ([&] { processor.processBlock (block, midi); });

        for (int ch = 0; ch < 2; ++ch)
        {
            levels.peak = juce::jmax (levels.peak, block.getMagnitude (ch, 0, count));
            // The cast makes the product and the sum double, so that small samples are not lost in
            // a long total.
            for (int i = 0; i < count; ++i)
                levels.sumSquares += (double) block.getSample (ch, i) * block.getSample (ch, i);
        }

        writer.writeFromAudioSampleBuffer (block, 0, count);
        showProgress ("render", (double) (start + count) / (double) totalFrames);
        // Waits after the block is written, until its last frame would have been played.
        pacing.waitForNext (start + count, options.rate);
        start += count;
    }

    return levels;
}

// Opens a stereo 24-bit WAV file at the render's rate, replacing one already there. Returns null
// when the file cannot be opened or the format refuses the settings.
std::unique_ptr<juce::AudioFormatWriter> createWriter (const Options& options)
{
    options.out.getParentDirectory().createDirectory();
    // An output stream on an existing file starts at its end, so the old file has to go first.
    options.out.deleteFile();
    auto stream = options.out.createOutputStream();
    if (stream == nullptr)
        return nullptr;

    juce::WavAudioFormat wav;
    // The writer takes over the stream only if it was created; until the release below, the
    // unique_ptr still deletes it on failure.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), options.rate, 2, 24, {}, 0));
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    return writer;
}
} // namespace

// Reads and checks the inputs, sets up the processor, loads the samples, renders, then reports. A
// wrong command line, parameter or automation returns 2, other failures 1.
int main (int argc, char** argv)
{
    Options options;
    juce::String error;
    if (! parse (commandLineArguments (argc, argv), options, error))
        return fail (error, 2);

    if (! options.mapping.existsAsFile())
        return fail ("mapping not found: " + options.mapping.getFullPathName());
    if (! options.midi.existsAsFile())
        return fail ("MIDI file not found: " + options.midi.getFullPathName());

    const auto entry = readMappingFile (options.mapping, options.samples);
    if (entry.isEmpty())
        return fail ("unusable mapping (unreadable XML or no monolith beside it): "
                     + options.mapping.getFullPathName());

    const auto performance = readPerformance (options.midi, error);
    if (error.isNotEmpty())
        return fail (error);

    // Declared before the processor so that it is destroyed after it; the processor needs JUCE
    // running for its whole life.
    juce::ScopedJuceInitialiser_GUI framework;
    Sampler1AudioProcessor processor;

    int exitCode = 0;
    if (const auto problem = configure (processor, options, exitCode); problem.isNotEmpty())
        return fail (problem, exitCode);

    processor.storageChoice = options.storage;
    // Offline a voice waits for data from disk instead of going silent; paced, it may not.
    processor.setNonRealtime (! options.realtime);
    processor.setPlayConfigDetails (0, 2, options.rate, options.block);
    processor.prepareToPlay (options.rate, options.block);

    // Set before loading starts and cleared only after the loader has finished, so it is never
    // changed while the loader may call it.
    processor.synth.onLoadingProgress = [] (float p) { showProgress ("loading", p); };
    processor.loadSampleSet (entry);
    processor.synth.waitForLoader (-1); // the loader is out of the progress callback after this
    processor.synth.onLoadingProgress = nullptr;
    if (const auto problem = processor.synth.getLoadProblem(); problem.isNotEmpty())
        return fail ("cannot load " + options.mapping.getFullPathName() + ": " + problem);

    const auto seconds = performance.getEndTime() + options.tail;
    // Rounded up so that a last part of a frame is kept: a performance of 10 s with a tail of 3 s
    // at 48000 Hz gives 624000 frames.
    const auto totalFrames = (juce::int64) std::ceil (seconds * options.rate);
    // Has to wait for the length of the render, but comes before createWriter, so that a refused
    // automation does not cost an existing output file.
    if (const auto problem = placeAutomations (processor, options.automations, options.rate, totalFrames);
        problem.isNotEmpty())
        return fail (problem, 2);

    auto writer = createWriter (options);
    if (writer == nullptr)
        return fail ("cannot write " + options.out.getFullPathName());

    Pacing pacing;
    pacing.enabled = options.realtime;
    pacing.blockSeconds = options.block / options.rate;
    // Loading has taken time since the program began; counting from here keeps the first blocks
    // from being late already.
    pacing.start = std::chrono::steady_clock::now();
    const auto levels = render (processor, performance, options, totalFrames, *writer, pacing);
    // Destroying the writer completes the WAV header and closes the file.
    writer.reset();

    // Taken after the render, when the automated parameters have been set to their last values.
    if (options.stateOut != juce::File())
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        if (! options.stateOut.replaceWithData (state.getData(), state.getSize()))
            return fail ("cannot write " + options.stateOut.getFullPathName());
    }

    if (const auto streamed = processor.synth.getStreamedMonolith())
        std::printf ("played from disk: %lld frames late, disk thread %.2f s of CPU for %.1f s of audio decoded\n",
                     (long long) processor.synth.getLateFrames(), streamed->getDiskThreadSeconds(),
                     (double) streamed->getDecodedFrames() / options.rate);
    if (options.realtime)
        reportPacing (pacing, processor);
    // The WAV file is already written and stays; the exit status of 1 tells a calling script that
    // part of it is silent.
    if (const auto problem = processor.synth.getStreamingProblem(); problem.isNotEmpty())
        return fail (problem + " (the render holds silence from there)");
    if (const auto damage = processor.synth.getLoadDamage(); damage.isNotEmpty())
        return fail (damage + " (the render holds silence there)");

    // Two samples a frame: a steady 0.5 on both channels gives an RMS of 0.5, about -6.0 dBFS. The
    // lower limit of 1 avoids dividing by zero when there are no frames, and silence prints as
    // -200.
    const auto rms = std::sqrt (levels.sumSquares / juce::jmax ((double) totalFrames * 2.0, 1.0));
    std::printf ("wrote %s: %.1f s, peak %.1f dBFS, RMS %.1f dBFS\n", options.out.getFullPathName().toRawUTF8(),
                 seconds, juce::Decibels::gainToDecibels (levels.peak, -200.0f),
                 juce::Decibels::gainToDecibels ((float) rms, -200.0f));
    return 0;
}
