/*
 * Builds malformed or lying input for tests: broken XML, inputs kept from fuzzing, and audio
 * headers that claim false lengths. The XML cases wrap the nesting and blob builders in the
 * caller's root tag. The two claim functions patch bytes in place, leaving the block's size and
 * its audio as they were.
 */
#include "HostileInput.h"

#include <cstring>

namespace hostile
{
std::string deepNesting (int depth)
{
    std::string text;
    text.reserve ((size_t) depth * 7);
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

std::string unclosedBlob (size_t bytes)
{
    std::string text;
    text.reserve (bytes);
    // Stops at the last whole tag that fits: 10 bytes give three tags, 9 bytes long.
    while (text.size() + 3 <= bytes)
        text += "<a>";
    return text;
}

std::vector<Text> xmlCases (const std::string& rootTag, const std::string& attributes)
{
    // Left without its closing bracket because the invalid UTF-8 case adds an attribute and closes
    // the element itself.
    const auto start = "<" + rootTag + (attributes.empty() ? "" : " " + attributes);
    const auto open = start + ">", close = "</" + rootTag + ">";
    return {
        { "100,000-deep nesting", open + deepNesting (100000) + close },
        { "3 MB unclosed blob", open + unclosedBlob (3 * 1024 * 1024) },
        { "processing instruction then text", open + "<?x?>b" + close },
        { "invalid UTF-8", start + " name=\"\xc3\x28\xff\xfe\"/>" },
    };
}

namespace
{
juce::MemoryBlock fromBase64 (const char* text)
{
    juce::MemoryOutputStream out;
    juce::Base64::convertFromBase64 (out, text);
    return out.getMemoryBlock();
}
} // namespace

std::string fuzzFoundMapping()
{
    const auto bytes = fromBase64 ("PD94c2lvb2Rpbmc9IlVURi04Ij8+DQoNCjxtYXBwaW5nIG5hbWU9InNtYWwiPg0KICA8bGF5ZXIgbGF5ZXJuYW1lPSJub249IjEuMCI8P3htbCB2ZTw/eG1sIHZlXXJzaW9uPSIxLjAiIGUiPz4NCg0Kfn4kIDwvc291bnM+DQogPg0K");
    return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
}

juce::MemoryBlock fuzzFoundStateBlob()
{
    return fromBase64 ("VkMyIU0CAAA8P3htZyAuMCIyOUYtOCI/PiA8c2V0dGluIGRlY2F5PSIxLjUyNDE0NjA4MDAxNzAnIiA+c3VuaSJhcz0tOj8+IDxzZXQiPz4gPD9ldDs7Ozs7Ozs7OygBOzs/Pjs7Ozs7MCciID5zdW5pImEAAD94bWwgMCJ2ZSA=");
}

bool claimFlacLength (juce::MemoryBlock& flac, juce::uint64 frames)
{
    auto* b = static_cast<juce::uint8*> (flac.getData());
    // The last byte written below is b[25], hence at least 26 bytes.
    if (flac.getSize() < 26 || std::memcmp (b, "fLaC", 4) != 0)
        return false;
    // The top 4 of the 36 bits share this byte with another field, whose bits are kept. For
    // 0x100000002 frames the low half becomes 1 and the next four bytes 0, 0, 0, 2.
    b[21] = (juce::uint8) ((b[21] & 0xf0) | ((frames >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        b[22 + i] = (juce::uint8) (frames >> (24 - 8 * i));
    return true;
}

bool claimWavDataBytes (juce::MemoryBlock& wav, juce::uint32 bytes)
{
    auto* b = static_cast<juce::uint8*> (wav.getData());
    for (size_t i = 12; i + 8 <= wav.getSize(); ++i)
        if (std::memcmp (b + i, "data", 4) == 0)
        {
            // Least significant byte first: 1000 is stored as e8 03 00 00.
            for (int k = 0; k < 4; ++k)
                b[i + 4 + (size_t) k] = (juce::uint8) (bytes >> (8 * k));
            return true;
        }
    return false;
}

juce::MemoryBlock stateBlob (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    // The length counts the text only, not the zero byte that ends it.
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace hostile
