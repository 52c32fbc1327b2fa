#include "FlacFileInput.h"

FLAC__StreamDecoderReadStatus FlacFileInput::read (FLAC__byte buffer[], size_t* bytes) noexcept
{
    if (bytesSinceFrame > maxBytesWithoutFrame)
    {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    *bytes = std::fread (buffer, 1, *bytes, file);
    bytesSinceFrame += (juce::int64) *bytes;
    if (*bytes > 0)
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    return std::ferror (file) ? FLAC__STREAM_DECODER_READ_STATUS_ABORT : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}
