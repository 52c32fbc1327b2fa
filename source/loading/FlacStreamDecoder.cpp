/*
 * Connects libFLAC's C callbacks to a FlacInput and a Client. open() hands libFLAC this object as
 * the client pointer; each callback turns it back into the decoder, then forwards to the input for
 * bytes or to the client for frames, metadata and errors. A byte count shared by the read callback
 * and frameDecoded() limits how far a decode goes without a frame. The input and client are held
 * by reference and must outlive the decoder.
 */
#include "FlacStreamDecoder.h"

struct FlacStreamDecoder::Callbacks
{
    static FlacStreamDecoder& of (void* client) { return *static_cast<FlacStreamDecoder*> (client); }

    static FLAC__StreamDecoderReadStatus read (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                               void* client)
    {
        auto& d = of (client);
        // Tested before reading and with a strict comparison, so the count can pass the limit by
        // up to one read: at a limit of 100, a count of 100 still reads, 101 aborts. Delivering a
        // frame does not reset the count; the client has to call frameDecoded().
        if (d.bytesSinceFrame > d.maxBytesWithoutFrame)
        {
            *bytes = 0;
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        }
        const auto status = d.input.read (buffer, bytes);
        d.bytesSinceFrame += (juce::int64) *bytes;
        return status;
    }

    static FLAC__StreamDecoderSeekStatus seek (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
    {
        // libFLAC's offset is unsigned; one too large for int64 would turn negative in the cast,
        // so it is refused before the input sees it.
        return offset <= (FLAC__uint64) std::numeric_limits<juce::int64>::max()
                       && of (client).input.seek ((juce::int64) offset)
                   ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                   : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tell (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
    {
        juce::int64 position = 0;
        if (! of (client).input.tell (position) || position < 0)
            return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
        *offset = (FLAC__uint64) position;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus length (const FLAC__StreamDecoder*, FLAC__uint64* bytes, void* client)
    {
        const auto size = of (client).input.length();
        if (size < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
        *bytes = (FLAC__uint64) size;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eof (const FLAC__StreamDecoder*, void* client) { return of (client).input.atEnd(); }

    static FLAC__StreamDecoderWriteStatus write (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                 const FLAC__int32* const buffer[], void* client)
    {
        // The client's status goes back to libFLAC unchanged, so a client can stop the decode from
        // here by returning abort.
        return of (client).client.frame (*frame, buffer);
    }

    static void metadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* client)
    {
        of (client).client.metadata (*block);
    }

    static void error (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client)
    {
        of (client).client.error (status);
    }
};

FlacStreamDecoder::FlacStreamDecoder (FlacInput& in, Client& to, juce::int64 maxBytes)
    : input (in),
      client (to),
      maxBytesWithoutFrame (maxBytes)
{
}

FlacStreamDecoder::~FlacStreamDecoder()
{
    if (decoder == nullptr)
        return;
    // Finish is for a decoder whose initialisation succeeded; one that failed to initialise is
    // only deleted.
    if (initialised)
        FLAC__stream_decoder_finish (decoder);
    FLAC__stream_decoder_delete (decoder);
}

bool FlacStreamDecoder::open()
{
    // One attempt per object: a second call returns false, even after a failed initialisation,
    // since the decoder stays allocated until destruction.
    if (decoder != nullptr)
        return false;
    decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return false;

    // Seeking needs all four of seek, tell, length and end; an input read front to back still
    // says where it stands, which is what the decode position is worked out from.
    using C = Callbacks;
    // libFLAC rejects a seek callback that comes without the other three, so seek, length and end
    // are passed or left out together, while tell is always given.
    const bool seeks = input.canSeek();
    initialised = FLAC__stream_decoder_init_stream (decoder, C::read, seeks ? C::seek : nullptr, C::tell,
                                                    seeks ? C::length : nullptr, seeks ? C::eof : nullptr, C::write,
                                                    C::metadata, C::error, this)
                  == FLAC__STREAM_DECODER_INIT_STATUS_OK;
    return initialised;
}
