/*
 * Feeds a decoder from an already open stdio file and reports the offset the next read starts at.
 */
#include "FlacFileInput.h"

FLAC__StreamDecoderReadStatus FlacFileInput::read (FLAC__byte buffer[], size_t* bytes) noexcept
{
    *bytes = std::fread (buffer, 1, *bytes, file);
    // A short read still counts as data; end or error is reported once a read brings nothing.
    if (*bytes > 0)
        return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    return std::ferror (file) ? FLAC__STREAM_DECODER_READ_STATUS_ABORT : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

bool FlacFileInput::tell (juce::int64& offset) noexcept
{
    const auto position = ::ftello (file);
    offset = (juce::int64) position;
    return position >= 0;
}
