#pragma once

#include "FlacDecoding.h"

/** A mapping's monolith decoded into memory, once per load. Points play views of its slices (see
    SampleData), which keep it alive: it is freed with the last of them.

    Threads: the loader thread makes and fills it, then hands views to points and lets go of its
    own reference before it reports the load done. From then on it is read-only. References go
    away on the message thread (points deleted with their layers) and on the thread that collects
    the release queue (a load, a rate change, teardown): players hand theirs to the queue, so the
    audio thread never frees it. */
struct DecodedMonolith : public juce::ReferenceCountedObject
{
    using Ptr = juce::ReferenceCountedObjectPtr<DecodedMonolith>;

    DecodedMonolith();
    ~DecodedMonolith() override;

    /** How many decoded monoliths exist in the process: what memory accounting and its tests read. */
    static int numAlive() noexcept;

    SampleMemory memory;
    /** The decoded frames, a view of `memory`. */
    SampleFrames frames;
    /** Stretches of `frames` that did not decode: silent (see FlacDecoding::decode). */
    FlacDecoding::MissingFrames missing;

    JUCE_DECLARE_NON_COPYABLE (DecodedMonolith)
};

/** Decodes a whole monolith, reporting the decoded fraction (0..1) to `keepGoing`, which stops it
    by returning false. FLAC is decoded directly, as its header's length is only a claim; other
    formats go through the framework's readers and are refused when their header claims more than
    the file could hold. Null when the file is missing, unreadable or empty, or when stopped.

    Before a byte is decoded, what the header says the frames need is held against the frame
    limit (a frame index is an int) and the memory the process can have (MemoryBudget): a
    monolith past either is refused, and so is one whose frames outgrow the memory while they
    decode. Why it gave nothing, when it is worth telling, goes to `problem`. */
DecodedMonolith::Ptr decodeMonolith (const juce::File& file, const FlacDecoding::Progress& keepGoing,
                                     juce::String* problem = nullptr);

/** Reads a monolith as decodeMonolith does, handing it over stretch by stretch instead of holding
    it (see FlacDecoding::decodeInStretches); `numFrames` counts the frames handed over and
    `missing`, when given, those of them that did not decode. False when the file is missing, its
    header refused (MonolithHeader), unreadable or empty, or when stopped. */
bool readMonolithInStretches (const juce::File& file, const FlacDecoding::Stretch& stretch, int& numFrames,
                              const FlacDecoding::Progress& keepGoing, FlacDecoding::MissingFrames* missing = nullptr);
