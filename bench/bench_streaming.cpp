// Streaming a library far larger than the memory it should take: a generated 48 kHz stereo
// 16-bit set of 704 recordings (88 keys x 8 velocities, 22 s each) that decodes to 5.95 GB of
// floats, written once into the temporary folder by our own tools (seek points and levels
// included), then
//   - memory: what the process holds once the set is open and playable, against its float size;
//   - open time: wall time until it is playable, against `flac -d` decoding the same file, each
//     with the monolith dropped from the page cache first (posix_fadvise DONTNEED, which drops a
//     file's clean pages without root);
//   - a first open of the set without stored levels (none cached): the time to its first note;
//   - real time: a dense pedalled passage played in 512-frame blocks at real-time pace from a cold
//     cache, counting late frames; then again with the disk throttled to a tenth of the speed a
//     cold read of the file shows, and starved at 200 kB/s (late frames are counted, the output
//     must stay finite).
// Every line ends with its ratio; the last says whether the targets hold.
#include "engine/PointSynthesizer.h"
#include "kit/SampleSetWriter.h"
#include "streaming/SampleStorage.h"

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <thread>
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

double now();

/** Bytes a second a cold read of the file shows (its first 256 MB). */
double coldReadSpeed (const juce::File& file)
{
    dropFromCache (file);
    std::vector<char> buffer (1 << 20);
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
    const auto began = now();
    double bytes = 0.0;
    for (ssize_t got = 0; fd >= 0 && bytes < 256.0e6 && (got = ::read (fd, buffer.data(), buffer.size())) > 0;)
        bytes += (double) got;
    const auto seconds = now() - began;
    if (fd >= 0)
        ::close (fd);
    return bytes / juce::jmax (seconds, 1.0e-3);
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

struct Live
{
    std::int64_t late = 0;
    bool finite = true;
    float peak = 0.0f;
};

Live playAtRealTimePace (const MappingEntry& entry, const StreamingOptions& options, double seconds)
{
    PointSynthesizer synth;
    synth.setCurrentPlaybackSampleRate (rate);
    synth.setStreaming (options);
    synth.loadMapping (entry);
    synth.waitForLoader (-1);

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
        // The host's clock: the next block is due when this one would have played.
        const auto due = start + (at + 512) / rate;
        if (const auto wait = due - now(); wait > 0.0)
            std::this_thread::sleep_for (std::chrono::duration<double> (wait));
    }
    live.late = synth.getLateFrames();
    return live;
}
} // namespace

int main()
{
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

    // Real time from a cold cache, then with the disk at a tenth of the speed it just showed.
    dropFromCache (monolithFile());
    StreamingOptions options;
    options.storage = SampleStorage::disk;
    const auto cold = playAtRealTimePace (entry, options, 20.0);
    std::printf ("real time, cold cache: %lld late frames, peak %.2f, %s: %s\n", (long long) cold.late, cold.peak,
                 cold.finite ? "finite" : "NOT FINITE", cold.late == 0 ? "0 late" : "LATE");

    const auto diskSpeed = coldReadSpeed (monolithFile());
    Live throttled;
    for (const auto speed : { diskSpeed / 10.0, 200.0e3 })
    {
        dropFromCache (monolithFile());
        options.stream.openSource = [speed] (const juce::File& file, juce::String& why) -> std::unique_ptr<ByteSource>
        {
            auto bytes = openFileBytes (file, why);
            return bytes != nullptr ? std::make_unique<ThrottledDisk> (std::move (bytes), speed) : nullptr;
        };
        const auto live = playAtRealTimePace (entry, options, 20.0);
        std::printf ("real time, the disk held to %.1f MB/s (it reads %.0f MB/s): %lld late frames, %s\n", speed / 1e6,
                     diskSpeed / 1e6, (long long) live.late, live.finite ? "finite" : "NOT FINITE");
        throttled.finite = throttled.finite && live.finite;
    }

    const bool ok = memoryRatio <= 0.1 && openSeconds <= flacSeconds / 10.0 && cold.late == 0 && cold.finite
                    && throttled.finite && firstNoteSeconds <= 2.0;
    std::printf ("summary: memory %.4fx of floats (target <= 0.1), open %.3fx of flac -d (target <= 0.1), "
                 "%lld late frames in real time (target 0), first note of a first open after %.2f s (target <= 2): %s\n",
                 memoryRatio, openSeconds / flacSeconds, (long long) cold.late, firstNoteSeconds, ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
