/*
 * Checks a zip archive's directory by hand, then inflates single entries on request. Opening finds
 * the end record, walks the directory into a list of entries, and hands the stream to JUCE's
 * ZipFile only when every check has passed. The list and the ZipFile share one numbering, so an
 * index found by name also selects the entry to inflate. Folders count in that numbering although
 * the list of names leaves them out, so a position among the names is not an index.
 */
#include "DecentLibrary.h"

#include "RelativePath.h"
#include "model/UntrustedXml.h"

namespace kit::import::decent
{
namespace
{
// The numbers are stored little-endian: 0x02014b50 is the bytes 50 4b 01 02 in the archive. The
// sizes cover the fixed part of each record; names, extra fields and comments follow it.
constexpr juce::uint32 endOfDirectorySignature = 0x06054b50, directorySignature = 0x02014b50;
constexpr int endOfDirectoryBytes = 22, directoryHeaderBytes = 46, localHeaderBytes = 30;

juce::uint16 u16 (const char* p)
{
    return juce::ByteOrder::littleEndianShort (p);
}

juce::uint32 u32 (const char* p)
{
    return juce::ByteOrder::littleEndianInt (p);
}

// A short read counts as failure, so on success the whole buffer has been filled.
bool readAt (juce::InputStream& in, juce::int64 position, void* to, int bytes)
{
    return in.setPosition (position) && in.read (to, bytes) == bytes;
}

juce::String megabytes (juce::int64 bytes)
{
    return juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB";
}
} // namespace

struct ZipLibrary::Entry
{
    juce::String name;
    juce::int64 size = 0, compressed = 0;
    bool folder = false;
};

// Constructor and destructor are defined here because Entry is incomplete in the header, and
// destroying the vector needs the full type.
ZipLibrary::ZipLibrary() = default;
ZipLibrary::~ZipLibrary() = default;

juce::String pathInside (const juce::String& folder, const juce::String& path)
{
    if (path.isEmpty())
        return {};
    // Empty parts are dropped, so "Presets//Piano/" starts the walk at Presets, Piano. An empty
    // result stands for an empty path as well as for a refused one.
    juce::StringArray parts;
    parts.addTokens (folder.replaceCharacter ('\\', '/'), "/", "");
    parts.removeEmptyStrings();
    return walkRelativePath (parts, path) ? parts.joinIntoString ("/") : juce::String();
}

bool ZipLibrary::open (std::unique_ptr<juce::InputStream> archive, juce::String& error, const ZipLimits& limits)
{
    // The reader stays null until the checks are through, which is what makes read() refuse after
    // a failed open.
    entries.clear();
    zip.reset();
    auto& in = *archive;
    const auto length = in.getTotalLength();

    // The end record: the last one whose comment runs to the archive's end.
    const auto tailBytes = (int) juce::jmin<juce::int64> (length, 65535 + endOfDirectoryBytes);
    // A zip comment's length is a 16-bit field, so the end record starts within the last 65535 +
    // 22 = 65557 bytes. An archive shorter than 22 bytes still gets a one-byte buffer and is then
    // refused.
    juce::HeapBlock<char> tail ((size_t) juce::jmax (1, tailBytes));
    if (tailBytes < endOfDirectoryBytes || ! readAt (in, length - tailBytes, tail, tailBytes))
    {
        error = "not a zip archive (too short)";
        return false;
    }
    int at = -1;
    // The signature alone could occur by chance, so the record's comment must also end exactly at
    // the archive's end. With a 10-byte comment the record lies at tailBytes - 32, and 22 + 10
    // more bytes reach the end.
    for (int i = tailBytes - endOfDirectoryBytes; i >= 0 && at < 0; --i)
        if (u32 (tail + i) == endOfDirectorySignature && i + endOfDirectoryBytes + u16 (tail + i + 20) == tailBytes)
            at = i;
    if (at < 0)
    {
        error = "not a zip archive (no end of directory)";
        return false;
    }
    // The framework's reader takes the end record nearest the archive's end: one hidden in the
    // comment would send it elsewhere.
    for (int i = at + 1; i + 4 <= tailBytes; ++i)
        if (u32 (tail + i) == endOfDirectorySignature)
        {
            error = "the archive's comment holds a second end of directory";
            return false;
        }
    const auto* end = tail + at;
    const auto endPosition = length - tailBytes + at;
    const int claimedEntries = u16 (end + 10);
    // Widened to 64 bits so that the sum of start and size below cannot wrap.
    const auto directoryBytes = (juce::int64) u32 (end + 12), directoryStart = (juce::int64) u32 (end + 16);
    // Bytes 4 and 6 hold disk numbers and byte 8 the entries on this disk; in an undivided archive
    // the disks are 0 and both counts agree.
    if (u16 (end + 4) != 0 || u16 (end + 6) != 0 || u16 (end + 8) != claimedEntries)
    {
        error = "a zip archive split over several files";
        return false;
    }
    // This has to come before the directory is read into memory, since the size is only the
    // archive's claim.
    if (directoryBytes > limits.maxDirectoryBytes)
    {
        error = "the archive's directory is " + megabytes (directoryBytes) + ", more than a library's "
                + megabytes (limits.maxDirectoryBytes);
        return false;
    }
    // The directory must end exactly where the end record begins, so data put in front of the
    // archive without adjusting its offsets is refused too.
    if (directoryStart + directoryBytes != endPosition)
    {
        error = "the archive's directory is not where its end record says";
        return false;
    }

    juce::MemoryBlock directory;
    if (directoryBytes > 0
        && (! in.setPosition (directoryStart)
            || in.readIntoMemoryBlock (directory, (ssize_t) directoryBytes) != (size_t) directoryBytes))
    {
        error = "the archive's directory cannot be read";
        return false;
    }

    const auto* d = static_cast<const char*> (directory.getData());
    juce::int64 total = 0;
    for (size_t pos = 0; pos < directory.getSize();)
    {
        if ((int) entries.size() >= limits.maxEntries)
        {
            error = "the archive holds more than " + juce::String (limits.maxEntries) + " entries";
            return false;
        }
        // The fixed 46 bytes must be present before any field is read, and the name behind them
        // before it is looked at.
        if (pos + directoryHeaderBytes > directory.getSize() || u32 (d + pos) != directorySignature)
        {
            error = "the archive's directory is damaged";
            return false;
        }
        const auto* h = d + pos;
        const size_t nameBytes = u16 (h + 28), extraBytes = u16 (h + 30), commentBytes = u16 (h + 32);
        if (pos + directoryHeaderBytes + nameBytes > directory.getSize())
        {
            error = "the archive's directory is damaged";
            return false;
        }
        const auto* nameText = h + directoryHeaderBytes;
        Entry e;
        e.compressed = u32 (h + 20);
        e.size = u32 (h + 24);
        const auto method = u16 (h + 10), flags = u16 (h + 8);
        const auto local = (juce::int64) u32 (h + 42);
        const auto unixMode = u32 (h + 38) >> 16;
        // Used only in error messages, and cut so that a long name cannot swamp them.
        const auto shown = juce::String::fromUTF8 (nameText, (int) juce::jmin<size_t> (nameBytes, 200));

        // A zero byte would end the string early and make the checked name differ from the stored
        // one.
        if (nameBytes == 0 || nameBytes > 1024 || ! UntrustedXml::isValidUtf8 (nameText, nameBytes)
            || std::memchr (nameText, 0, nameBytes) != nullptr)
        {
            error = "the archive holds an entry whose name is empty, too long or not text";
            return false;
        }
        const auto raw = juce::String::fromUTF8 (nameText, (int) nameBytes);
        e.folder = raw.endsWithChar ('/') || raw.endsWithChar ('\\');
        e.name = pathInside ({}, raw);
        // A folder entry may resolve to nothing, as one naming the library's top does; a file
        // needs a name.
        if (e.name.isEmpty() && ! e.folder)
        {
            error = "the archive holds an entry outside the library: " + shown;
            return false;
        }
        // This is stricter than resolving the path: "a/../b.wav" stays within the library but is
        // refused all the same. The last test catches drive letters such as "C:".
        if (raw.replaceCharacter ('\\', '/').contains ("../") || raw.endsWith ("..") || raw.startsWithChar ('/')
            || raw.startsWithChar ('\\') || (raw.length() >= 2 && raw[1] == ':'))
        {
            error = "the archive holds an entry outside the library: " + shown;
            return false;
        }
        // The upper half of the external attributes is a Unix mode; 0170000 masks its file type
        // and 0120000 is a symbolic link.
        if ((unixMode & 0170000) == 0120000)
        {
            error = "the archive holds a link: " + shown;
            return false;
        }
        if ((flags & 1) != 0)
        {
            error = "the archive holds an encrypted entry: " + shown;
            return false;
        }
        // In these fields 0xffffffff says that the real value is in a ZIP64 extra field.
        if (e.size == 0xffffffff || e.compressed == 0xffffffff || local == 0xffffffff)
        {
            error = "a ZIP64 archive (not read): " + shown;
            return false;
        }
        // Method 0 is stored and 8 is deflate. Stored data must have equal sizes, as nothing is
        // compressed.
        if ((method != 0 && method != 8) || (method == 0 && e.compressed != e.size))
        {
            error = "the archive holds an entry compressed in a way not read (method " + juce::String (method)
                    + "): " + shown;
            return false;
        }
        // The local header's name and extra field are not counted, so this is the least room the
        // entry can need.
        if (local + localHeaderBytes + e.compressed > directoryStart)
        {
            error = "the archive's directory points past its data: " + shown;
            return false;
        }
        if (e.size > limits.maxEntryBytes)
        {
            error = "the archive holds an entry of " + megabytes (e.size) + ", more than one may be ("
                    + megabytes (limits.maxEntryBytes) + "): " + shown;
            return false;
        }
        // Small entries may compress very well, so the ratio counts only above 1 MiB. With the
        // default of 100, 50 MiB from 1 MiB passes and 200 MiB from 1 MiB does not. Zero
        // compressed bytes count as one, to keep the division in the message defined.
        if (e.size > (1 << 20)
            && (double) e.size > limits.maxRatio * (double) juce::jmax<juce::int64> (1, e.compressed))
        {
            error = "the archive holds an entry that inflates "
                    + juce::String ((double) e.size / (double) juce::jmax<juce::int64> (1, e.compressed), 0)
                    + " times over (a zip bomb): " + shown;
            return false;
        }
        total += e.size;
        if (total > limits.maxTotalBytes)
        {
            error = "the archive inflates to more than a library's " + megabytes (limits.maxTotalBytes);
            return false;
        }
        entries.push_back (e);
        pos += directoryHeaderBytes + nameBytes + extraBytes + commentBytes;
    }
    // The end record counts in 16 bits, so the comparison is modulo 65536: with limits that allow
    // it, 65546 entries match a claimed 10.
    if ((int) (entries.size() & 0xffff) != claimedEntries)
    {
        error = "the archive's directory and its end record disagree on the number of entries";
        return false;
    }

    // The framework's reader, now that what it reads whole is known to be small.
    zip = std::make_unique<juce::ZipFile> (archive.release(), true);
    // Both lists must have the same length, because read() uses one index for the two of them.
    if (zip->getNumEntries() != (int) entries.size())
    {
        error = "the archive's directory cannot be read";
        zip.reset();
        return false;
    }
    return true;
}

juce::StringArray ZipLibrary::names() const
{
    juce::StringArray out;
    for (const auto& e : entries)
        if (! e.folder)
            out.add (e.name);
    return out;
}

int ZipLibrary::find (const juce::String& name) const
{
    // The exact pass covers the whole list first, so an exact match wins over an earlier one that
    // differs in case. Among equals the first in the archive is taken.
    for (size_t i = 0; i < entries.size(); ++i)
        if (! entries[i].folder && entries[i].name == name)
            return (int) i;
    for (size_t i = 0; i < entries.size(); ++i)
        if (! entries[i].folder && entries[i].name.equalsIgnoreCase (name))
            return (int) i;
    return -1;
}

juce::String ZipLibrary::nameOf (int index) const
{
    return juce::isPositiveAndBelow (index, (int) entries.size()) ? entries[(size_t) index].name : juce::String();
}

juce::int64 ZipLibrary::sizeOf (int index) const
{
    return juce::isPositiveAndBelow (index, (int) entries.size()) ? entries[(size_t) index].size : 0;
}

// On failure `to` may already hold part of the entry; discarding it is up to the caller.
bool ZipLibrary::read (int index, juce::OutputStream& to, juce::String& error)
{
    if (zip == nullptr || ! juce::isPositiveAndBelow (index, (int) entries.size()))
    {
        error = "no such entry";
        return false;
    }
    const auto& e = entries[(size_t) index];
    std::unique_ptr<juce::InputStream> in (zip->createStreamForEntry (index));
    if (in == nullptr)
    {
        error = e.name + ": cannot be read from the archive";
        return false;
    }
    juce::HeapBlock<char> buffer (65536);
    juce::int64 done = 0;
    while (done < e.size)
    {
        // No more is asked for than the directory claims, so surplus data is never written to
        // `to`.
        const auto got = in->read (buffer, (int) juce::jmin<juce::int64> (65536, e.size - done));
        if (got <= 0)
            break;
        if (! to.write (buffer, (size_t) got))
        {
            error = e.name + ": cannot be written out";
            return false;
        }
        done += got;
    }
    // One byte beyond the claimed size shows whether the stream goes on. For an entry of size 0
    // this is the only read.
    char more = 0;
    if (done != e.size || in->read (&more, 1) > 0)
    {
        error = e.name + ": holds " + (done != e.size ? "less" : "more") + " than the archive's directory says";
        return false;
    }
    return true;
}
} // namespace kit::import::decent
