/*
 * Finds where a FLAC file's frames start and which of its seek points can be relied on. The
 * metadata chain is read first, because the stream's position afterwards gives the audio start
 * against which the points are then checked. Trouble with the file or its metadata fails the whole
 * read, while a bad table only leaves the points empty.
 */
#include "FlacSeekTable.h"

#include "FileGuards.h"
#include "FlacMetadata.h"

#include <limits>

using namespace FlacMetadata;

namespace
{
/** The table's real points, or none when they contradict each other or the file. */
std::vector<FlacSeekPoint> checkedPoints (const FLAC__StreamMetadata_SeekTable& table, juce::int64 audioStart,
                                          juce::int64 fileBytes, FLAC__uint64 totalSamples)
{
    std::vector<FlacSeekPoint> points;
    for (unsigned i = 0; i < table.num_points; ++i)
    {
        const auto& p = table.points[i];
        if (p.sample_number == FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER)
            continue;

        // Offsets count from the first frame, so the limit is the audio's size: with 1000 bytes
        // and audio from 200, offset 799 fits and 800 does not. The caller has ruled out a start
        // beyond the end, which would wrap this unsigned difference.
        const auto maxOffset = (FLAC__uint64) (fileBytes - audioStart);
        const bool fits = p.sample_number < (FLAC__uint64) std::numeric_limits<juce::int64>::max()
                          && p.stream_offset < maxOffset && p.frame_samples > 0
                          && (totalSamples == 0 || p.sample_number < totalSamples);
        // One bad point discards the whole table, including the points already accepted.
        if (! fits)
            return {};

        const FlacSeekPoint point { (juce::int64) p.sample_number, (juce::int64) p.stream_offset,
                                    (int) p.frame_samples };
        // After a point at sample 0 with 4096 samples, the next may start at 4096 but not at 4095.
        // Equal byte offsets pass.
        if (! points.empty())
        {
            const auto& last = points.back();
            // Frames follow each other: a later one starts after the earlier one ends, no nearer the
            // top of the file.
            if (point.sample < last.sample + last.frameSamples || point.byteOffset < last.byteOffset)
                return {};
        }
        points.push_back (point);
    }
    return points;
}
} // namespace

bool readFlacLayout (const juce::File& file, FlacLayout& layout)
{
    layout = {};
    if (FileGuards::whyNotRegular (file).isNotEmpty())
        return false;

    OpenFile in (file, OpenFile::Mode::read);
    Chain chain;
    if (in.stream == nullptr || ! readChain (chain, in.stream))
        return false;

    // The metadata reader leaves the stream where the frames begin (after any ID3 tag and every block).
    const auto audioStart = (juce::int64) ftello (in.stream);
    const auto fileBytes = (juce::int64) in.info.st_size;
    if (audioStart <= 0 || audioStart > fileBytes)
        return false;
    layout.audioStart = audioStart;

    Iterator blocks (chain.chain);
    if (blocks.it == nullptr)
        return false;

    // Stays 0 when the header gives no length, and checkedPoints then skips its test against the
    // total.
    FLAC__uint64 totalSamples = 0;
    const FLAC__StreamMetadata* seekTable = nullptr;
    int numTables = 0;
    do
    {
        const auto* block = FLAC__metadata_iterator_get_block (blocks.it);
        if (block->type == FLAC__METADATA_TYPE_STREAMINFO)
            totalSamples = block->data.stream_info.total_samples;
        else if (block->type == FLAC__METADATA_TYPE_SEEKTABLE)
            seekTable = block, ++numTables;
    } while (FLAC__metadata_iterator_next (blocks.it));

    // With two tables nothing tells which one is right, so neither is used. The block belongs to
    // `chain`, which is still alive here.
    if (seekTable != nullptr && numTables == 1)
        layout.points = checkedPoints (seekTable->data.seek_table, audioStart, fileBytes, totalSamples);
    return true;
}
