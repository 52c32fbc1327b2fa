#include "FileGuards.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileGuards
{
namespace
{
juce::String describeMode (mode_t mode)
{
    if (S_ISDIR (mode))
        return "a folder, not a file";
    if (S_ISFIFO (mode))
        return "a FIFO, not a regular file";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "a device, not a regular file";
    if (S_ISSOCK (mode))
        return "a socket, not a regular file";
    return "not a regular file";
}

/** Opened without blocking, so that a FIFO put in place after a check cannot stall us either. */
struct Descriptor
{
    explicit Descriptor (const juce::File& file)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    int fd;
};

/** Bytes of PCM audio a reader's claim needs, or of compressed audio a file's size can at most
    expand to (no lossless or Vorbis stream packs more than 64 samples into one byte). */
bool claimFits (const juce::AudioFormatReader& reader, bool compressed, juce::int64 fileBytes)
{
    const auto frames = reader.lengthInSamples;
    const auto channels = (juce::int64) reader.numChannels;
    if (frames < 0 || channels <= 0 || channels > 64 || frames > std::numeric_limits<int>::max())
        return false;
    if (compressed)
        return frames * channels <= fileBytes * 64;
    const auto bytesPerSample = (juce::int64) juce::jmax (1u, reader.bitsPerSample / 8);
    return frames * channels * bytesPerSample <= fileBytes;
}
/** Whether every chunk of a RIFF or RF64 WAV file fits in the file. The framework's reader sizes
    its copy of a chunk by the length the file claims and walks what that copy could hold: a
    claim of gigabytes in a file of a few hundred bytes costs minutes. (In RF64, a data chunk
    whose size is given elsewhere claims 0xffffffff; nothing is checked past it.) */
bool wavChunksFit (const juce::File& file, bool rf64)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;

    const auto total = in.getTotalLength();
    juce::int64 position = 12;
    for (int chunks = 0; position + 8 <= total; ++chunks)
    {
        if (chunks > 100000 || ! in.setPosition (position))
            return false;

        char id[4] = {};
        if (in.read (id, 4) != 4)
            return false;
        const auto length = (juce::uint32) in.readInt();

        if (rf64 && length == 0xffffffffu && std::memcmp (id, "data", 4) == 0)
            return true;
        if (position + 8 + (juce::int64) length > total)
            return false;

        position += 8 + (juce::int64) length + (length & 1);
    }
    return true;
}
} // namespace

juce::String whyNotRegular (const juce::File& file)
{
    struct stat info
    {
    };
    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "no such file" : juce::String (std::strerror (errno));
    return S_ISREG (info.st_mode) ? juce::String() : describeMode (info.st_mode);
}

std::unique_ptr<juce::AudioFormatReader> openAudioReader (const juce::File& file, juce::String& error)
{
    if (error = whyNotRegular (file); error.isNotEmpty())
        return nullptr;

    char magic[12] = {};
    {
        Descriptor in (file);
        if (in.fd < 0 || ::read (in.fd, magic, sizeof (magic)) != (ssize_t) sizeof (magic))
        {
            error = "too short to be an audio file";
            return nullptr;
        }
    }

    std::unique_ptr<juce::AudioFormat> format;
    bool compressed = false;
    if ((std::memcmp (magic, "RIFF", 4) == 0 || std::memcmp (magic, "RF64", 4) == 0)
        && std::memcmp (magic + 8, "WAVE", 4) == 0)
        format = std::make_unique<juce::WavAudioFormat>();
    else if (std::memcmp (magic, "FORM", 4) == 0)
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (std::memcmp (magic, "fLaC", 4) == 0)
        format = std::make_unique<juce::FlacAudioFormat>(), compressed = true;
#if JUCE_USE_OGGVORBIS
    else if (std::memcmp (magic, "OggS", 4) == 0)
        format = std::make_unique<juce::OggVorbisAudioFormat>(), compressed = true;
#endif
    else
    {
        error = "not a WAV, AIFF, FLAC or Ogg Vorbis file";
        return nullptr;
    }

    if (dynamic_cast<juce::WavAudioFormat*> (format.get()) != nullptr
        && ! wavChunksFit (file, std::memcmp (magic, "RF64", 4) == 0))
    {
        error = "damaged WAV file: a chunk claims more bytes than the file holds";
        return nullptr;
    }

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (! stream->openedOk())
    {
        error = "cannot open the file";
        return nullptr;
    }
    std::unique_ptr<juce::AudioFormatReader> reader (format->createReaderFor (stream.release(), true));
    if (reader == nullptr || reader->sampleRate <= 0.0)
    {
        error = "damaged " + format->getFormatName() + " file";
        return nullptr;
    }
    if (! claimFits (*reader, compressed, file.getSize()))
    {
        error = "damaged: its header claims " + juce::String (reader->lengthInSamples) + " frames of "
                + juce::String (reader->numChannels) + " channels, more than its " + juce::String (file.getSize())
                + " bytes can hold";
        return nullptr;
    }
    return reader;
}
} // namespace FileGuards
