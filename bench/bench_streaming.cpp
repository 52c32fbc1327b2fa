// Streaming a library far larger than the memory it should take: a generated 48 kHz stereo
// 16-bit set of 704 recordings (88 keys x 8 velocities, 22 s each) that decodes to 5.95 GB of
// floats, written once into the temporary folder by our own tools (seek points and levels
// included), then
//   - memory: what the process holds once the set is open and playable, against its float size;
//   - open time: wall time until it is playable, against `flac -d` decoding the same file, each
//     with the monolith dropped from the page cache first (posix_fadvise DONTNEED, which drops a
//     file's clean pages without root);
//   - a first open of the set without stored levels (none cached): the time to its first note;
//   - a cold first open: bytes read from storage (/proc/self/io read_bytes) against the heads'
//     compressed size;
//   - the disk thread's CPU time for a dense pedalled passage played in 512-frame blocks at
//     real-time pace against the same passage rendered offline, on this set (cold cache) and on a
//     recorded grand forced to disk (--grand SET.kmap, warm cache);
//   - the passage at real-time pace with the disk held to 5 and to 1 MiB/s: by the kernel's
//     block-layer throttle with --blkio GROUP (a blkio control group the bench may write; it sets
//     the group's read_bps_device for the disk holding the set and moves itself in and out), else
//     by a disk model in the byte source. Late notes must never make it louder than offline and
//     every note must end in the same block as offline.
// Every line ends with its ratio; the last says whether the targets hold.
#include "engine/PointSynthesizer.h"
#include "kit/SampleSetWriter.h"
#include "streaming/SampleStorage.h"

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int keys = 88, velocities = 8;
constexpr int framesPerRecording = (int) (22.0 * rate);
constexpr int numRecordings = keys * velocities;

juce::File folder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quellin-bench-streaming-set");
}
juce::File mappingFile()
{
    return folder().getChildFile ("huge.kmap");
}
juce::File monolithFile()
{
    return folder().getChildFile ("huge.flac");
}
double floatBytes()
{
    return (double) numRecordings * framesPerRecording * 2.0 * sizeof (float);
}

/** Four decaying partials (phasors, cheap enough for 15,000 s of audio) and a little noise, so
    FLAC packs it about as a piano. */
juce::AudioBuffer<float> recording (int key, int velocity)
{
    juce::AudioBuffer<float> audio (2, framesPerRecording);
    juce::Random noise (key * 16 + velocity + 1);
    const double hz = 27.5 * std::pow (2.0, key / 12.0);
    const float level = 0.1f + 0.1f * (float) velocity;
    for (int ch = 0; ch < 2; ++ch)
    {
        auto* out = audio.getWritePointer (ch);
        double re[4], im[4], stepRe[4], stepIm[4], decay[4];
        for (int k = 0; k < 4; ++k)
        {
            const double w = juce::MathConstants<double>::twoPi * hz * (k + 1) / rate;
            re[k] = std::cos (ch * 0.3 * (k + 1)) / (k + 1);
            im[k] = std::sin (ch * 0.3 * (k + 1)) / (k + 1);
            decay[k] = std::exp (-(0.3 + 0.4 * k) / rate);
            stepRe[k] = std::cos (w) * decay[k];
            stepIm[k] = std::sin (w) * decay[k];
        }
        for (int i = 0; i < framesPerRecording; ++i)
        {
            double v = 0.0;
            for (int k = 0; k < 4; ++k)
            {
                v += im[k];
                const double r = re[k] * stepRe[k] - im[k] * stepIm[k];
                im[k] = re[k] * stepIm[k] + im[k] * stepRe[k];
                re[k] = r;
            }
            out[i] = (float) (0.3 * level * v) + (noise.nextFloat() - 0.5f) * 0.0004f;
        }
    }
    return audio;
}

bool ensureWritten()
{
    if (mappingFile().existsAsFile() && monolithFile().existsAsFile())
        return true;

    std::printf ("writing the %.2f GB (as floats) set into %s; this takes a few minutes, once ...\n",
                 floatBytes() / 1e9, folder().getFullPathName().toRawUTF8());
    folder().deleteRecursively();
    folder().createDirectory();

    kit::MonolithWriter writer (2, rate);
    juce::String error;
    if (! writer.open (monolithFile(), 16, error))
        return false;

    std::vector<juce::ValueTree> sounds;
    for (int key = 0; key < keys; ++key)
        for (int v = 0; v < velocities; ++v)
        {
            const auto range = writer.append (recording (key, v));
            sounds.push_back (kit::monolithSampler (range, rate, 21 + key, 16 * v + 15));
        }

    auto mapping = kit::mappingNode ({ kit::layerNode ("notes", "Note On", sounds) });
    if (! writer.finish (error) || ! kit::addLevelsAndSeekPoints (monolithFile(), mapping, error)
        || ! kit::writeMapping (folder(), "huge", mapping, monolithFile().getFileName(), error))
    {
        std::printf ("could not write the set: %s\n", error.toRawUTF8());
        return false;
    }
    return true;
}

/** Drops the file's pages from the page cache. */
void dropFromCache (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
    if (fd >= 0)
    {
        ::fdatasync (fd);
        ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close (fd);
    }
}

double now()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

juce::int64 residentBytes()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    return status.fromFirstOccurrenceOf ("VmRSS:", false, false).trim().getLargeIntValue() * 1024;
}

/** A dense pedalled passage: eight notes a second over the keyboard for `seconds`, pedal down
    throughout but for a change every two seconds. */
std::vector<std::pair<int, juce::MidiMessage>> passage (double seconds)
{
    std::vector<std::pair<int, juce::MidiMessage>> events;
    juce::Random random (7);
    for (double t = 0.0; t < seconds; t += 0.125)
    {
        const int note = 28 + random.nextInt (64);
        events.push_back (
            { (int) (t * rate), juce::MidiMessage::noteOn (1, note, (juce::uint8) (30 + random.nextInt (97))) });
        events.push_back ({ (int) ((t + 0.3) * rate), juce::MidiMessage::noteOff (1, note) });
    }
    for (double t = 0.0; t < seconds; t += 2.0)
    {
        events.push_back ({ (int) (t * rate), juce::MidiMessage::controllerEvent (1, 64, 127) });
        events.push_back ({ (int) ((t + 1.9) * rate), juce::MidiMessage::controllerEvent (1, 64, 0) });
    }
    std::sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.first < b.first; });
    return events;
}

/** A disk that delivers at most `bytesPerSecond`. */
struct ThrottledDisk final : ByteSource
{
    ThrottledDisk (std::unique_ptr<ByteSource> file, double bytesPerSecond)
        : inner (std::move (file)),
          speed (bytesPerSecond)
    {
    }
    int read (juce::int64 offset, void* destination, int bytes) override
    {
        const auto got = inner->read (offset, destination, bytes);
        if (got > 0)
            std::this_thread::sleep_for (std::chrono::duration<double> (got / speed));
        return got;
    }
    juce::int64 size() override { return inner->size(); }
    std::unique_ptr<ByteSource> inner;
    double speed;
};

enum class Pace
{
    offline,  // as fast as the render goes, each note waiting for the disk
    realTime, // blocks at a host's pace, late data played silent
};

struct Live
{
    std::int64_t late = 0;
    bool finite = true;
    float peak = 0.0f;
    double diskSeconds = 0.0;    // the disk thread's CPU over the passage
    double processSeconds = 0.0; // the whole process's CPU over the passage
    std::int64_t seeks = 0;
    std::vector<int> voices; // note voices sounding after each block
};

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

Live playPassage (const MappingEntry& entry, const StreamingOptions& options, double seconds, Pace pace)
{
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (rate);
    synth.setStreaming (options);
    synth.setOffline (pace == Pace::offline);
    synth.loadMapping (entry);
    synth.waitForLoader (-1);
    const auto streamed = synth.getStreamedMonolith();
    const auto diskBefore = streamed != nullptr ? streamed->getDiskThreadSeconds() : 0.0;
    const auto seeksBefore = streamed != nullptr ? streamed->getDiskSeeks() : 0;
    const auto cpuBefore = processCpuSeconds();

    const auto events = passage (seconds);
    juce::AudioBuffer<float> out (2, 512);
    juce::MidiBuffer midi;
    size_t next = 0;
    Live live;
    const auto total = (int) (seconds * rate) + (int) (2.0 * rate);
    const auto start = now();
    for (int at = 0; at < total; at += 512)
    {
        midi.clear();
        for (; next < events.size() && events[next].first < at + 512; ++next)
            midi.addEvent (events[next].second, events[next].first - at);
        out.clear();
        synth.renderNextBlock (out, midi, 0, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const auto v = out.getSample (ch, i);
                live.finite = live.finite && std::isfinite (v);
                live.peak = std::max (live.peak, std::abs (v));
            }
        int sounding = 0;
        for (int v = PointSynthesizer::numPedalVoices; v < synth.getNumVoices(); ++v)
            sounding += synth.getVoice (v)->isVoiceActive() ? 1 : 0;
        live.voices.push_back (sounding);

        // The host's clock: the next block is due when this one would have played.
        if (pace == Pace::realTime)
            if (const auto wait = start + (at + 512) / rate - now(); wait > 0.0)
                std::this_thread::sleep_for (std::chrono::duration<double> (wait));
    }
    live.late = synth.getLateFrames();
    live.processSeconds = processCpuSeconds() - cpuBefore;
    if (streamed != nullptr)
    {
        live.diskSeconds = streamed->getDiskThreadSeconds() - diskBefore;
        live.seeks = streamed->getDiskSeeks() - seeksBefore;
    }
    return live;
}

/** Bytes this process has had read from storage (not from the page cache) so far. */
juce::int64 storageReadBytes()
{
    const auto io = juce::File ("/proc/self/io").loadFileAsString();
    return io.fromFirstOccurrenceOf ("read_bytes:", false, false).trim().getLargeIntValue();
}

/** Moves the whole process into a blkio control group (its path), or back to the root one. */
bool joinControlGroup (const juce::String& group)
{
    // Written in place: a control group's files cannot be replaced.
    auto* procs = std::fopen (juce::File (group).getChildFile ("cgroup.procs").getFullPathName().toRawUTF8(), "w");
    if (procs == nullptr)
        return false;
    const bool written = std::fprintf (procs, "%d\n", (int) ::getpid()) > 0;
    return std::fclose (procs) == 0 && written;
}

/** Sets the group's read limit on the disk holding `file` (0: none). */
bool limitReads (const juce::String& group, const juce::File& file, double bytesPerSecond)
{
    struct stat info;
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    auto* limit = std::fopen (
        juce::File (group).getChildFile ("blkio.throttle.read_bps_device").getFullPathName().toRawUTF8(), "w");
    if (limit == nullptr)
        return false;
    const bool written =
        std::fprintf (limit, "%u:%u %lld\n", major (info.st_dev), minor (info.st_dev), (long long) bytesPerSecond) > 0;
    return std::fclose (limit) == 0 && written;
}

/** Disk thread CPU paced against offline for one set; true when within 1.5x. */
bool compareDiskCpu (const char* what, const MappingEntry& entry, const StreamingOptions& options, double seconds,
                     const juce::File& dropFirst, Live& offline)
{
    // The least of three runs each, taken in turn: other work on the machine only adds.
    Live paced;
    for (int run = 0; run < 3; ++run)
    {
        if (dropFirst != juce::File())
            dropFromCache (dropFirst);
        auto o = playPassage (entry, options, seconds, Pace::offline);
        if (run == 0 || o.diskSeconds < offline.diskSeconds)
            offline = std::move (o);
        if (dropFirst != juce::File())
            dropFromCache (dropFirst);
        auto p = playPassage (entry, options, seconds, Pace::realTime);
        if (run == 0 || p.diskSeconds < paced.diskSeconds)
            paced = std::move (p);
    }
    const auto ratio = paced.diskSeconds / juce::jmax (offline.diskSeconds, 1.0e-6);
    std::printf ("%s, a %.0f s dense pedalled passage (least of 3): disk thread %.2f s CPU paced at real time (%lld "
                 "seeks, %lld late "
                 "frames, process %.2f s), %.2f s offline (%lld seeks, process %.2f s): %.2fx (target <= 1.5)\n",
                 what, seconds, paced.diskSeconds, (long long) paced.seeks, (long long) paced.late,
                 paced.processSeconds, offline.diskSeconds, (long long) offline.seeks, offline.processSeconds, ratio);
    return ratio <= 1.5 && paced.late == 0 && paced.finite;
}
} // namespace

int main (int argc, char** argv)
{
    // --grand SET.kmap: the recorded piano to force to disk; --blkio GROUP: a blkio control
    // group (cgroup v1) for the kernel's read throttle.
    juce::File grand (juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                          .getChildFile (".local/share/quellin/samples/FluidR3_GM - Yamaha Grand Piano.kmap"));
    juce::String throttleGroup;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (juce::String (argv[i]) == "--grand")
            grand = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
        else if (juce::String (argv[i]) == "--blkio")
            throttleGroup = argv[i + 1];
    }

    std::setvbuf (stdout, nullptr, _IOLBF, 0); // each figure as it comes, also into a file
    if (! ensureWritten())
        return 1;

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto entry = readMappingFile (mappingFile(), folder());
    const auto fileBytes = (double) monolithFile().getSize();
    std::printf ("set: %d recordings, %.2f GB as floats, FLAC %.0f MB\n", numRecordings, floatBytes() / 1e9,
                 fileBytes / 1e6);

    // flac -d from a cold cache.
    dropFromCache (monolithFile());
    auto began = now();
    const auto command = "flac -d -s -f -c '" + monolithFile().getFullPathName() + "' > /dev/null";
    if (std::system (command.toRawUTF8()) != 0)
        std::printf ("flac -d failed\n");
    const auto flacSeconds = now() - began;

    // Open (heads read: playable) from a cold cache, and the memory it then holds.
    dropFromCache (monolithFile());
    double openSeconds = 0.0, memoryRatio = 0.0;
    {
        PointSynthesizer synth;
        synth.setCurrentPlaybackSampleRate (rate);
        const auto before = residentBytes();
        began = now();
        synth.loadMapping (entry);
        synth.waitForLoader (-1);
        openSeconds = now() - began;
        const auto held = residentBytes() - before;
        memoryRatio = (double) held / floatBytes();
        std::printf ("open: %s, playable after %.2f s; flac -d takes %.2f s: %.3fx\n",
                     synth.isStreaming() ? "streamed" : "NOT streamed", openSeconds, flacSeconds,
                     openSeconds / flacSeconds);
        std::printf ("memory once open: %.1f MB for %.2f GB of floats: %.4fx\n", held / 1e6, floatBytes() / 1e9,
                     memoryRatio);
    }

    // A first open of the same set made elsewhere, with no levels stored and none in the cache:
    // the time until a note sounds, and until the levels are all measured.
    double firstNoteSeconds = 0.0;
    {
        const auto unmeasured = folder().getChildFile ("unmeasured.kmap");
        unmeasured.replaceWithText (mappingFile().loadFileAsString().replace (" rmsLevel=\"", " x=\""));
        const juce::TemporaryFile cache;
        cache.getFile().createDirectory();
        ::setenv ("XDG_CACHE_HOME", cache.getFile().getFullPathName().toRawUTF8(), 1);
        dropFromCache (monolithFile());

        PointSynthesizer synth;
        synth.setCurrentPlaybackSampleRate (rate);
        juce::AudioBuffer<float> out (2, 512);
        began = now();
        synth.loadMapping (readMappingFile (unmeasured, folder()));
        for (bool heard = false; ! heard && now() - began < 120.0;)
        {
            // A key every 10 ms until one sounds: notes played before their recording is open are dropped.
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
            for (int block = 0; block < 4 && ! heard; ++block)
            {
                out.clear();
                synth.renderNextBlock (out, midi, 0, 512);
                midi.clear();
                heard = out.getMagnitude (0, 512) > 0.0f;
            }
            midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            synth.renderNextBlock (out, midi, 0, 512);
            if (! heard)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        firstNoteSeconds = now() - began;
        synth.waitForLoader (-1);
        std::printf ("first open without stored levels: first note after %.2f s (target <= 2 s), levels all measured "
                     "after %.2f s; flac -d takes %.2f s: %.3fx\n",
                     firstNoteSeconds, now() - began, flacSeconds, firstNoteSeconds / flacSeconds);
        ::unsetenv ("XDG_CACHE_HOME");
        unmeasured.deleteFile();
    }

    StreamingOptions options;
    options.storage = SampleStorage::disk;

    // The first open from a cold cache: bytes fetched from storage against the heads' size.
    double openReadRatio = 0.0;
    {
        dropFromCache (monolithFile());
        const bool throttled = throttleGroup.isNotEmpty()
                               && limitReads (throttleGroup, monolithFile(), 5.0 * 1024.0 * 1024.0)
                               && joinControlGroup (throttleGroup);
        PointSynthesizer synth;
        synth.setCurrentPlaybackSampleRate (rate);
        synth.setStreaming (options);
        const auto before = storageReadBytes();
        began = now();
        synth.loadMapping (entry);
        synth.waitForLoader (-1);
        const auto fetched = (double) (storageReadBytes() - before);
        const auto openedIn = now() - began;
        if (throttled)
            joinControlGroup ("/sys/fs/cgroup/blkio");
        const auto streamed = synth.getStreamedMonolith();
        const auto heads = streamed != nullptr ? streamed->getHeadReading() : StreamedMonolith::HeadReading {};
        openReadRatio = fetched / juce::jmax (1.0, (double) heads.compressedBytes);
        std::printf ("cold open%s: %.1f MB read from storage (/proc/self/io read_bytes) in %.2f s for %.1f MB of "
                     "compressed heads, %d requests for %d heads: %.2fx (target <= 2)\n",
                     throttled ? " at 5 MiB/s (kernel throttle, as below)" : "", fetched / 1e6, openedIn,
                     (double) heads.compressedBytes / 1e6, heads.requests, numRecordings, openReadRatio);
    }

    // The disk thread's work, paced as a host plays against offline.
    constexpr double passageSeconds = 30.0;
    Live generatedOffline, grandOffline;
    bool cpuOk = compareDiskCpu ("generated set", entry, options, passageSeconds, monolithFile(), generatedOffline);
    if (grand.existsAsFile())
    {
        const auto grandEntry = readMappingFile (grand, grand.getParentDirectory());
        cpuOk = compareDiskCpu (("grand forced to disk (" + grand.getFileName() + ", warm cache)").toRawUTF8(),
                                grandEntry, options, passageSeconds, {}, grandOffline)
                && cpuOk;
    }
    else
    {
        std::printf ("no grand at %s: pass --grand SET.kmap\n", grand.getFullPathName().toRawUTF8());
    }

    // Slow disks: 5 MiB/s, then 1 MiB/s (less than the passage reads), by the kernel's
    // block-layer throttle when a control group for it is given, else by a disk model in the byte
    // source. Late notes must keep time: never louder than offline, each ending in the same block.
    bool slowOk = true, anyLate = false;
    for (const double mebibytes : { 5.0, 1.0 })
    {
        const auto speed = mebibytes * 1024.0 * 1024.0;
        const bool kernel = throttleGroup.isNotEmpty() && limitReads (throttleGroup, monolithFile(), speed);
        options.stream.openSource = nullptr;
        if (! kernel)
            options.stream.openSource = [speed] (const juce::File& file,
                                                 juce::String& why) -> std::unique_ptr<ByteSource>
            {
                auto bytes = openFileBytes (file, why);
                return bytes != nullptr ? std::make_unique<ThrottledDisk> (std::move (bytes), speed) : nullptr;
            };
        dropFromCache (monolithFile());
        const bool joined = kernel && joinControlGroup (throttleGroup);
        const auto readBefore = storageReadBytes();
        const auto slow = playPassage (entry, options, passageSeconds, Pace::realTime);
        const auto readMB = (double) (storageReadBytes() - readBefore) / 1e6;
        if (joined)
            joinControlGroup ("/sys/fs/cgroup/blkio");

        const bool quieter = slow.peak <= generatedOffline.peak;
        const bool endsInTime = slow.voices == generatedOffline.voices;
        slowOk = slowOk && quieter && endsInTime && slow.finite;
        anyLate = anyLate || slow.late > 0;
        std::printf ("real time, the disk held to %.0f MiB/s (%s): %.1f MB read, %lld late frames, peak %.2f dBFS "
                     "against %.2f dBFS offline (%s), notes sounding after every block %s offline's, %s\n",
                     mebibytes, joined ? "kernel throttle" : "disk model", readMB, (long long) slow.late,
                     juce::Decibels::gainToDecibels (slow.peak, -200.0f),
                     juce::Decibels::gainToDecibels (generatedOffline.peak, -200.0f),
                     quieter ? "never louder" : "LOUDER", endsInTime ? "the same as" : "NOT the same as",
                     slow.finite ? "finite" : "NOT FINITE");
    }
    if (throttleGroup.isNotEmpty())
        limitReads (throttleGroup, monolithFile(), 0.0);

    const bool ok = memoryRatio <= 0.1 && openSeconds <= flacSeconds / 10.0 && firstNoteSeconds <= 2.0 && cpuOk
                    && openReadRatio <= 2.0 && slowOk && anyLate;
    std::printf ("summary: memory %.4fx of floats (target <= 0.1), open %.3fx of flac -d (target <= 0.1), first note "
                 "of a first open after %.2f s (target <= 2), cold open read %.2fx the heads (target <= 2), disk "
                 "thread paced within 1.5x of offline and no late frame %s, on slow disks late notes never louder and "
                 "every note ending in time %s: %s\n",
                 memoryRatio, openSeconds / flacSeconds, firstNoteSeconds, openReadRatio, cpuOk ? "yes" : "NO",
                 slowOk && anyLate ? "yes" : "NO", ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
