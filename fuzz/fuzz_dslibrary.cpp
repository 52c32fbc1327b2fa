// A Decent Sampler library (a zip archive) as it may be downloaded: its directory checked, its
// presets inflated and read, and the whole import run on it, all within the budgets.
#include "FuzzSupport.h"
#include "kit/import/DecentLibrary.h"
#include "kit/import/DecentPreset.h"

#include <cstdint>

namespace
{
/** Counts what it is given and keeps none of it. */
class Counter : public juce::OutputStream
{
public:
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return written; }
    bool write (const void*, size_t n) override
    {
        written += (juce::int64) n;
        return true;
    }
    juce::int64 written = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const juce::MemoryBlock bytes (data, size);
    kit::import::decent::ZipLibrary library;
    kit::import::decent::ZipLimits limits;
    limits.maxTotalBytes = 256 << 20; // every entry may be inflated below
    juce::String error;
    if (! library.open (std::make_unique<juce::MemoryInputStream> (bytes, false), error, limits))
    {
        if (error.isEmpty())
            __builtin_trap();
        return 0;
    }

    const auto names = library.names();
    for (int i = 0; i < juce::jmin (64, names.size()); ++i)
    {
        const int index = library.find (names[i]);
        // A name may hold ".." ("Sample..wav"), never as a step of its path.
        if (index < 0 || names[i].isEmpty() || names[i].startsWithChar ('/')
            || juce::StringArray::fromTokens (names[i], "/", "").contains (".."))
            __builtin_trap();
        Counter counter;
        if (library.read (index, counter, error) && counter.written != library.sizeOf (index))
            __builtin_trap(); // never more (or less) than the directory says
        if (names[i].endsWithIgnoreCase (".dspreset") && library.sizeOf (index) <= 1 << 20)
        {
            juce::MemoryOutputStream text;
            kit::import::decent::Preset preset;
            if (library.read (index, text, error))
                kit::import::decent::parsePreset (static_cast<const char*> (text.getData()), text.getDataSize(), preset,
                                                  error);
        }
    }
    fuzzing::importEndsCleanly (data, size, "library.dslibrary");
    return 0;
}
