// SFZ text as it may be downloaded: the first part is the file, the parts after each zero byte are
// the files it may #include ("1.sfzh", "2.sfzh", ...; the even ones stand outside its folder).
#include "kit/import/SfzParser.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
class Table : public kit::import::sfz::Sources
{
public:
    Table (const uint8_t* data, size_t size)
    {
        const auto* text = reinterpret_cast<const char*> (data);
        size_t start = 0;
        for (size_t i = 0; i <= size; ++i)
            if (i == size || text[i] == 0)
            {
                files.emplace_back (text + start, i - start);
                start = i + 1;
            }
    }

    bool read (const juce::String& name, size_t maxBytes, std::string& text, bool& quotable, juce::String& error) override
    {
        const int index = name == "piano.sfz" ? 0 : name.upToFirstOccurrenceOf (".sfzh", false, false).getIntValue();
        if ((index == 0 && name != "piano.sfz") || index < 0 || (size_t) index >= files.size()
            || (index > 0 && name != juce::String (index) + ".sfzh"))
        {
            error = "no such file";
            return false;
        }
        if (files[(size_t) index].size() > maxBytes)
        {
            error = "too large";
            return false;
        }
        text = files[(size_t) index];
        quotable = index % 2 == 1 || index == 0;
        return true;
    }

private:
    std::vector<std::string> files;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const kit::import::sfz::Limits limits; // an import's own budgets
    Table table (data, size);
    kit::import::sfz::File parsed;
    juce::String error;
    if (kit::import::sfz::parse ("piano.sfz", table, parsed, error, limits))
    {
        if (parsed.regions.size() > limits.maxRegions)
            __builtin_trap();
        for (const auto& region : parsed.regions)
            for (const auto* key : { "key", "lokey", "hikey", "pitch_keycenter" })
                if (const auto it = region.opcodes.find (key); it != region.opcodes.end())
                    if (const int k = kit::import::sfz::keyValue (it->second); k < -1 || k > 127)
                        __builtin_trap();
    }
    else if (error.isEmpty())
    {
        __builtin_trap(); // a refusal always says why
    }
    return 0;
}
