/*
 * Turns a Decent Sampler source on disk into the regions and recordings of a SourceInstrument, or
 * lists the presets it holds. Both jobs open the source as a Library, which hides whether files
 * lie in a folder or must first be inflated from a zip. Reading then chooses one preset, parses
 * its text and walks its samples, fetching files through the library, sharing recordings between
 * samples and holding start, end and loop to the recording's length. The library is handed to the
 * instrument at the end, because its files must outlast the call. Failures return false with the
 * reason in error.
 */
#include "AudioFiles.h"
#include "DecentLibrary.h"
#include "DecentPreset.h"
#include "SourceReaders.h"
#include "loading/FileGuards.h"
#include "platform/RegularFile.h"

#include <climits>
#include <cstdlib>
#include <map>

namespace kit::import
{
namespace
{
/** Where a preset's files come from: a folder (a bundle, or the one a preset sits in) or a zip
    archive. Paths are from the library's top, forward slashes, already held inside it. */
class Library
{
public:
    virtual ~Library() = default;
    // The order matters: choosePreset takes the first path when no preset is asked for.
    virtual juce::StringArray presets() const = 0;
    virtual bool readPreset (const juce::String& path, juce::MemoryBlock& text, juce::String& error) = 0;
    // Gives a file on disk even for an archive, whose extracted copy lasts no longer than the
    // library.
    virtual bool sampleFile (const juce::String& path, juce::File& file, juce::String& error) = 0;
};

/** The real path, links resolved; empty when there is none. */
juce::String realPath (const juce::File& file)
{
    char resolved[PATH_MAX];
    return ::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr ? juce::String::fromUTF8 (resolved)
                                                                                : juce::String();
}

class FolderLibrary : public Library
{
public:
    FolderLibrary (const juce::File& top, juce::StringArray presetPaths) : root (top), found (std::move (presetPaths))
    {
    }

    /** Every preset of a bundle: a few folders deep, a bounded number. */
    static juce::StringArray presetsIn (const juce::File& top)
    {
        juce::StringArray out;
        for (const auto& entry : juce::RangedDirectoryIterator (top, true, "*.dspreset", juce::File::findFiles))
        {
            const auto path = entry.getFile().getRelativePathFrom (top).replaceCharacter ('\\', '/');
            // Four parts are three folders and the file name: "a/b/c/x.dspreset" is kept, one
            // folder deeper is skipped. The limit of 1000 applies in the order the disk lists
            // files, before the sort.
            if (out.size() >= 1000 || path.contains ("/../")
                || juce::StringArray::fromTokens (path, "/", "").size() > 4)
                continue;
            out.add (path);
        }
        // Natural order puts "Piano 2" before "Piano 10", and so settles which preset is the
        // default.
        out.sortNatural();
        return out;
    }

    juce::StringArray presets() const override { return found; }

    bool readPreset (const juce::String& path, juce::MemoryBlock& text, juce::String& error) override
    {
        juce::File file;
        // The preset goes through the same lookup as a sample, so it gets the same tolerance of
        // case and the same check that links stay inside the library.
        if (! sampleFile (path, file, error))
            return false;
        if (const auto why = readRegularFile (file, decent::maxPresetBytes, text); why.isNotEmpty())
        {
            error = file.getFullPathName() + ": " + why;
            return false;
        }
        return true;
    }

    bool sampleFile (const juce::String& path, juce::File& file, juce::String& error) override
    {
        file = findIgnoringCase (path);
        // An empty answer means a regular file. This comes before the links are resolved, so that
        // a missing file is reported as missing and not as leading outside.
        if (const auto why = FileGuards::whyNotRegular (file); why.isNotEmpty())
        {
            error = file.getFullPathName() + ": "
                    + (why == "no such file" ? juce::String ("missing sample file") : why);
            return false;
        }
        // A link may point anywhere: what it reaches must still be inside.
        const auto top = realPath (root), real = realPath (file);
        // The slash keeps out neighbours that share a prefix: with the top at "/lib/Piano",
        // "/lib/Piano2/a.wav" must not pass. An unresolved file gives an empty path, which fails
        // here too.
        if (top.isEmpty() || ! real.startsWith (top + "/"))
        {
            error = file.getFullPathName() + ": leads outside " + root.getFullPathName();
            return false;
        }
        return true;
    }

private:
    /** The file at the path, or else one whose names differ from it only in case: presets are
        written on systems that ignore it ("samples/" for "Samples/"). */
    juce::File findIgnoringCase (const juce::String& path) const
    {
        // An exact match wins, so two names that differ only in case stay distinct where the disk
        // tells them apart.
        const auto exact = root.getChildFile (path);
        if (exact.exists())
            return exact;
        // Walks down one name at a time and searches a folder only when the name as written is not
        // there. For "samples/a.wav" beside a folder "Samples", the first step lands in "Samples"
        // and the second looks for "a.wav" in it. The first match listed is taken, without going
        // back to try another.
        auto f = root;
        for (const auto& part : juce::StringArray::fromTokens (path, "/", ""))
        {
            auto next = f.getChildFile (part);
            if (! next.exists())
                for (const auto& entry :
                     juce::RangedDirectoryIterator (f, false, "*", juce::File::findFilesAndDirectories))
                    if (entry.getFile().getFileName().equalsIgnoreCase (part))
                    {
                        next = entry.getFile();
                        break;
                    }
            // Returning the path as written lets the caller's message name what the preset asked
            // for.
            if (! next.exists())
                return exact;
            f = next;
        }
        return f;
    }

    juce::File root;
    juce::StringArray found;
};

/** TMPDIR when it names a folder (as the user's other tools honour it), else the framework's. */
juce::File temporaryRoot()
{
    // Only an absolute path is taken, since juce::File expects one; a relative or empty TMPDIR
    // falls through to the framework's folder.
    if (const auto* tmp = std::getenv ("TMPDIR"); tmp != nullptr && tmp[0] == '/')
        if (const juce::File folder (juce::String::fromUTF8 (tmp)); folder.isDirectory())
            return folder;
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

/** An archive's files, inflated into a temporary folder as the preset needs them; the folder goes
    with the library (the recordings' readers keep it until the set is written). */
class ZipFolderLibrary : public Library
{
public:
    ~ZipFolderLibrary() override
    {
        if (temporary.isDirectory())
            temporary.deleteRecursively();
    }

    // Must succeed before the other methods are used: it opens the archive they read from and
    // collects its presets. The samples are not inflated here.
    bool open (const juce::File& file, juce::String& error)
    {
        auto in = std::make_unique<juce::FileInputStream> (file);
        if (! in->openedOk())
        {
            error = "cannot be opened";
            return false;
        }
        if (! zip.open (std::move (in), error))
            return false;
        for (const auto& name : zip.names())
            if (name.endsWithIgnoreCase (".dspreset"))
                found.add (name);
        found.sortNatural();
        return true;
    }

    juce::StringArray presets() const override { return found; }

    bool readPreset (const juce::String& path, juce::MemoryBlock& text, juce::String& error) override
    {
        const int index = zip.find (path);
        // The size is checked before anything is inflated into memory.
        if (index < 0 || zip.sizeOf (index) > (juce::int64) decent::maxPresetBytes)
        {
            error = path + (index < 0 ? ": not in the archive" : ": larger than a preset can be");
            return false;
        }
        // The stream writes straight into text, replacing its contents, and trims the block to the
        // bytes written when it is destroyed on return.
        juce::MemoryOutputStream out (text, false);
        return zip.read (index, out, error);
    }

    bool sampleFile (const juce::String& path, juce::File& file, juce::String& error) override
    {
        const int index = zip.find (path);
        if (index < 0)
        {
            error = path + ": missing sample file (not in the archive)";
            return false;
        }
        // Keyed by the entry's index and not its path, so paths that resolve to the same entry
        // share one extracted file.
        if (const auto it = extracted.find (index); it != extracted.end())
        {
            file = it->second;
            return true;
        }
        // The folder is made by the first sample fetched and reused by later ones; reading or
        // listing presets alone creates nothing on disk.
        if (! temporary.isDirectory())
        {
            temporary = temporaryRoot().getNonexistentChildFile ("quellin-dslibrary-", "", false);
            if (! temporary.createDirectory())
            {
                error = "cannot create a temporary folder " + temporary.getFullPathName();
                return false;
            }
        }
        // Named as in the archive (the name is inside it), so that messages name it.
        file = temporary.getChildFile (zip.nameOf (index));
        // Entries may sit in folders of their own, which must exist before the file can be opened
        // for writing; createDirectory also makes the missing parents.
        if (! file.getParentDirectory().createDirectory())
        {
            error = "cannot create " + file.getParentDirectory().getFullPathName();
            return false;
        }
        {
            // The inner scope destroys the stream, and so flushes and closes it, before the file
            // is handed to a reader.
            juce::FileOutputStream out (file);
            if (! out.openedOk() || ! zip.read (index, out, error) || ! out.getStatus().wasOk())
            {
                // A reason already given by the archive is more precise than this one and is kept.
                if (error.isEmpty())
                    error = "cannot write " + file.getFullPathName();
                return false;
            }
        }
        // Recorded only after the writing succeeded, so a failed extraction is not later handed
        // out as a finished file.
        extracted[index] = file;
        return true;
    }

private:
    // Stays open as long as the library, because samples are inflated on demand.
    decent::ZipLibrary zip;
    juce::StringArray found;
    juce::File temporary;
    std::map<int, juce::File> extracted;
};

// Goes by the folder's name alone and does not look at its contents.
bool isBundle (const juce::File& folder)
{
    return folder.hasFileExtension ("dsbundle");
}

/** The library a source is: a bundle, an archive, or a lone preset's folder (the bundle holding
    it, when it sits in one, so that its "../Samples" paths stay readable). */
std::shared_ptr<Library> openLibrary (const juce::File& source, bool archive, juce::String& error)
{
    if (source.isDirectory())
        return std::make_shared<FolderLibrary> (source, FolderLibrary::presetsIn (source));
    if (archive)
    {
        auto zip = std::make_shared<ZipFolderLibrary>();
        if (! zip->open (source, error))
            return nullptr;
        return zip;
    }
    // Climbs from the preset's folder and stops at the nearest bundle; the file system's root,
    // being its own parent, ends the loop. For "/x/Piano.dsbundle/Presets/a.dspreset" the top
    // becomes the bundle and the one preset listed is "Presets/a.dspreset". Without a bundle
    // above, the top is the preset's own folder.
    auto top = source.getParentDirectory();
    for (auto f = top; f != f.getParentDirectory(); f = f.getParentDirectory())
        if (isBundle (f))
        {
            top = f;
            break;
        }
    return std::make_shared<FolderLibrary> (top, juce::StringArray (source.getRelativePathFrom (top)));
}

// Goes by content, not extension. A zip begins with "PK" and then 3, 4, or 5, 6 when it holds no
// entries. A file shorter than four bytes is no archive.
bool isArchive (const juce::File& source)
{
    juce::FileInputStream in (source);
    char head[4] = {};
    return in.openedOk() && in.read (head, 4) == 4 && head[0] == 'P' && head[1] == 'K'
           && ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6));
}

// Cuts at the last dot, so "Presets/Soft 1.2.dspreset" gives "Soft 1.2".
juce::String presetLabel (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
}

/** The preset asked for: by name (its file's, without extension) or path in the library, case
    ignored; the first when none is asked for. */
juce::String choosePreset (const juce::StringArray& presets, const juce::String& wanted, juce::String& error)
{
    // An empty result means failure, with the reason in error.
    if (presets.isEmpty())
    {
        error = "no preset (.dspreset) in the library";
        return {};
    }
    if (wanted.isEmpty())
        return presets[0];
    // The first match wins: when two folders hold presets of the same name, the later one is
    // reached by its path, which is why the message below lists paths.
    for (const auto& p : presets)
        if (p.equalsIgnoreCase (wanted) || presetLabel (p).equalsIgnoreCase (wanted))
            return p;
    error = "no preset \"" + wanted + "\" (the library holds: " + presets.joinIntoString (", ") + ")";
    return {};
}

constexpr size_t maxRegions = 100000;

/** Each enabled sample as a region (or a region per key, for samples the keys do not repitch);
    each placement of a file between the speakers is a recording of its own. */
bool addSamples (const decent::Preset& preset, const juce::String& presetPath, Library& library, SourceInstrument& out,
                 juce::String& error, const ProgressCallback& progress)
{
    // Sample paths are relative to the preset's folder. A preset at the top needs the empty string
    // explicitly, as upToLastOccurrenceOf returns the whole text when there is no slash and the
    // file name would pass for a folder.
    const auto folder = presetPath.containsChar ('/') ? presetPath.upToLastOccurrenceOf ("/", false, false) : "";
    std::map<juce::String, int> recordingOf;
    std::map<juce::String, double> placementDb;
    for (size_t i = 0; i < preset.samples.size(); ++i)
    {
        const auto& s = preset.samples[i];
        const auto path = decent::pathInside (folder, s.path);
        if (path.isEmpty())
        {
            error = "sample path leaves the library: " + s.path.substring (0, 200);
            return false;
        }
        juce::File file;
        if (! library.sampleFile (path, file, error))
            return false;

        // "a.wav" used twice at pan 0 makes one recording; used at 0 and at 0.5 it makes two.
        const auto recordingKey = path + "|" + juce::String (s.pan);
        if (recordingOf.count (recordingKey) == 0)
        {
            Recording rec;
            if (! recordingReadWhenNeeded (file, s.pan, 1.0, rec, placementDb[recordingKey], error))
                return false;
            rec.name = path;
            // The size before the push is the index the new recording will have. Regions refer to
            // recordings by this index, so their order must not change afterwards.
            recordingOf[recordingKey] = (int) out.recordings.size();
            out.recordings.push_back (std::move (rec));
        }

        auto r = s.region;
        r.recording = recordingOf[recordingKey];
        // The gain is kept per recording, so samples that reuse one get the same correction as the
        // sample that created it.
        r.gainDb += placementDb[recordingKey];
        const int frames = out.recordings[(size_t) r.recording].numFrames();
        // For a recording of 1000 frames, a start of 1200 becomes 999 and an end of -1 becomes
        // 1000. The end is held to at least start + 1, so a region of a recording with frames is
        // not empty.
        r.start = juce::jlimit (0, juce::jmax (0, frames - 1), r.start);
        r.end = r.end < 0 ? frames : juce::jlimit (r.start + 1, frames, r.end);
        if (s.loopFromFile)
        {
            r.loop = true;
            // Without markers in the file, the loop is the region's whole played range.
            if (! loopMarkers (file, r.loopStart, r.loopEnd))
            {
                r.loopStart = r.start;
                r.loopEnd = r.end;
            }
        }
        // The loop is held inside the region once start and end are final. In a region of 100 to
        // 500, a loop of 50 to 800 becomes 100 to 500, while one of 600 to 800 collapses to 500 to
        // 500 and is switched off. The crossfade then cannot exceed the loop's length.
        r.loopStart = juce::jlimit (r.start, r.end, r.loopStart);
        r.loopEnd = juce::jlimit (r.loopStart, r.end, r.loopEnd);
        r.loop = r.loop && r.loopEnd > r.loopStart;
        r.loopCrossfade = juce::jmin (r.loopCrossfade, r.loopEnd - r.loopStart);

        // Samples the keys do not repitch make a region per key: bounded, as SFZ's regions are.
        if (out.regions.size() + (size_t) (s.keyTracked ? 1 : r.hiKey - r.loKey + 1) > maxRegions)
        {
            error = "the preset makes more than " + juce::String ((int) maxRegions) + " regions";
            return false;
        }
        if (s.keyTracked)
            out.regions.push_back (r);
        else
            for (int key = r.loKey; key <= r.hiKey; ++key)
            {
                auto one = r;
                // Making each key its own root means no key transposes: a sample on keys 60 to 62
                // becomes three regions with roots 60, 61 and 62, all sharing one recording.
                one.loKey = one.hiKey = one.rootKey = key;
                out.regions.push_back (one);
            }
        if (progress)
            progress ("reading", (double) (i + 1) / (double) preset.samples.size());
    }
    return true;
}
} // namespace

bool isDecentSamplerFolder (const juce::File& folder)
{
    if (isBundle (folder))
        return true;
    // Only the folder itself is searched, and the first preset found settles it.
    for ([[maybe_unused]] const auto& entry :
         juce::RangedDirectoryIterator (folder, false, "*.dspreset", juce::File::findFiles))
        return true;
    return false;
}

bool readDecentSampler (const juce::File& source, const ImportOptions& options, SourceInstrument& out,
                        juce::String& error, const ProgressCallback& progress)
{
    // The argument is often error itself; the new text is built in full before it is assigned, so
    // the old reason survives inside it.
    const auto fail = [&] (const juce::String& why)
    {
        error = source.getFullPathName() + ": " + why;
        return false;
    };
    const auto library = openLibrary (source, isArchive (source), error);
    if (library == nullptr)
        return fail (error);
    const auto presets = library->presets();
    const auto presetPath = choosePreset (presets, options.preset, error);
    if (presetPath.isEmpty())
        return fail (error);

    // Within a library, messages say which of its presets they are about.
    const auto where = source.existsAsFile() && ! isArchive (source) ? juce::String() : presetPath + ": ";
    juce::MemoryBlock text;
    decent::Preset preset;
    if (! library->readPreset (presetPath, text, error))
        return fail (error);
    if (! decent::parsePreset (static_cast<const char*> (text.getData()), text.getSize(), preset, error))
        return fail (where + error);

    out.name = presetLabel (presetPath);
    // Set only when there was a choice of presets, so a source with a single preset leaves it
    // untouched.
    if (presets.size() > 1)
        out.presetName = presetLabel (presetPath);
    if (! addSamples (preset, presetPath, *library, out, error, progress))
        return fail (where + error);
    // Without this reference the library would end with the call, and an archive's extracted files
    // with it, while the recordings still need them.
    out.openSource = library;

    if (! preset.ignored.empty())
    {
        juce::StringArray names;
        for (const auto& name : preset.ignored)
            names.add (name);
        out.warnings.add ("ignored, the instrument has no counterpart: " + names.joinIntoString (", "));
    }
    // With no enabled samples the loop in addSamples does not run and it returns true, so an empty
    // instrument has to be refused here.
    if (out.regions.empty())
        return fail (where + "no sample the instrument can play");
    return true;
}

bool listDecentSampler (const juce::File& source, juce::StringArray& lines, juce::String& error)
{
    const auto library = openLibrary (source, isArchive (source), error);
    if (library == nullptr)
    {
        error = source.getFullPathName() + ": " + error;
        return false;
    }
    // The path is added unless the preset lies at the top: "Soft.dspreset" lists as "Soft",
    // "Presets/Soft.dspreset" as "Soft  (Presets/Soft.dspreset)". Either the name or the path can
    // be given to choosePreset.
    for (const auto& p : library->presets())
        lines.add (presetLabel (p) + (presetLabel (p) + ".dspreset" == p ? juce::String() : "  (" + p + ")"));
    return true;
}
} // namespace kit::import
