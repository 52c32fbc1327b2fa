#pragma once

#include "FlacFileInput.h"

/** The one place a libFLAC stream decoder is made: its callbacks read from a FlacInput and hand
    frames, metadata and errors to a client. Input that brings `maxBytesWithoutFrame` bytes with no
    frame counted as decoded (see frameDecoded) is given up on, so a damaged stretch or a file of
    garbage after a valid header is not searched to its end. Owned and run by one thread. */
class FlacStreamDecoder
{
public:
    /** What a decode delivers to; libFLAC's statuses pass through as they are. */
    class Client
    {
    public:
        virtual ~Client() = default;
        virtual FLAC__StreamDecoderWriteStatus frame (const FLAC__Frame& frame,
                                                      const FLAC__int32* const channels[]) = 0;
        virtual void metadata (const FLAC__StreamMetadata&) {}
        virtual void error (FLAC__StreamDecoderErrorStatus) {}
    };

    FlacStreamDecoder (FlacInput& input, Client& client, juce::int64 maxBytesWithoutFrame);
    ~FlacStreamDecoder();

    /** Makes and initialises the decoder; false when libFLAC cannot (get() is then null or not
        initialised). */
    bool open();

    /** The decoder, for libFLAC's process, seek and state calls; null before open. */
    FLAC__StreamDecoder* get() const noexcept { return decoder; }

    /** Says that a frame decoded: the input read since no longer counts towards giving up. */
    void frameDecoded() noexcept { bytesSinceFrame = 0; }

private:
    struct Callbacks;

    FlacInput& input;
    Client& client;
    const juce::int64 maxBytesWithoutFrame;
    juce::int64 bytesSinceFrame = 0;
    FLAC__StreamDecoder* decoder = nullptr;
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE (FlacStreamDecoder)
};
