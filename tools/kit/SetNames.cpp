/*
 * Makes text from outside fit to be stored in a mapping or used as a file name. Raw bytes are
 * first decoded to text, and legalName then does the character cleaning that file names and whole
 * trees also rely on.
 */
#include "SetNames.h"

#include "model/UntrustedXml.h"

namespace kit
{
namespace
{
bool isControl (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

// Lets control characters through, so callers test isControl as well.
bool xmlCarries (juce::juce_wchar c) noexcept
{
    return (c < 0xd800 || c > 0xdfff) && c != 0xfffe && c != 0xffff && c <= 0x10ffff;
}

/** Room for ".kmap" and the import's staging folder prefix within the usual 255-byte limit. */
constexpr int maxFileNameBytes = 200;
} // namespace

juce::String sourceText (const std::string& bytes)
{
    if (UntrustedXml::isValidUtf8 (bytes.data(), bytes.size()))
        return legalName (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()));

    // Windows' variant of Latin-1, which gives 0x80..0x9f printable characters; its five unused
    // codes stay controls.
    static constexpr juce::juce_wchar windows1252[32] = { 0x20ac, 0x81,   0x201a, 0x0192, 0x201e, 0x2026, 0x2020,
                                                          0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8d,
                                                          0x017d, 0x8f,   0x90,   0x2018, 0x2019, 0x201c, 0x201d,
                                                          0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a,
                                                          0x0153, 0x9d,   0x017e, 0x0178 };
    juce::String text;
    for (const auto byte : bytes)
    {
        // Going through unsigned char keeps bytes from 0x80 up positive where char is signed. Byte
        // 0x85 then picks table entry 5, while 0xe9 lies outside the table and is its own code
        // point.
        const auto code = (juce::juce_wchar) (unsigned char) byte;
        text << juce::String::charToString (code >= 0x80 && code < 0xa0 ? windows1252[code - 0x80] : code);
    }
    return legalName (text);
}

juce::String legalName (const juce::String& text)
{
    bool clean = true;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        clean = clean && ! isControl (c) && xmlCarries (c);
    }
    // Text with nothing to replace is only trimmed, which spares rebuilding it.
    if (clean)
        return text.trim();

    juce::String out;
    out.preallocateBytes (text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        out << (isControl (c) ? juce::String (" ") : juce::String::charToString (xmlCarries (c) ? c : 0xfffd));
    }
    return out.trim();
}

juce::String legalFileName (const juce::String& text, const juce::String& fallback)
{
    // Leading dots and spaces are stripped together, so ". .kick" becomes "kick".
    auto name = juce::File::createLegalFileName (legalName (text)).trimCharactersAtStart (". ");

    // Cut at a character, never inside one.
    while (name.getNumBytesAsUTF8() > (size_t) maxFileNameBytes)
        name = name.dropLastCharacters (1);
    // The cut can leave a space at the end. Seventy characters of three bytes each make 210 bytes,
    // so four are dropped to reach 198.
    name = name.trimEnd();

    return name.isEmpty() ? fallback : name;
}

void makeNamesLegal (juce::ValueTree tree)
{
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        // Replacing the value of an existing property keeps the count and order, so walking by
        // index stays valid.
        const auto id = tree.getPropertyName (i);
        const auto& value = tree[id];
        if (! value.isString())
            continue;
        const auto legal = legalName (value.toString());
        if (legal != value.toString())
            tree.setProperty (id, legal, nullptr);
    }
    for (auto child : tree)
        makeNamesLegal (child);
}
} // namespace kit
