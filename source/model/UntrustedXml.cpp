#include "UntrustedXml.h"

#include <cstring>

namespace UntrustedXml
{
namespace
{
bool startsWith (const char* p, const char* end, const char* prefix)
{
    const auto n = std::strlen (prefix);
    return (size_t) (end - p) >= n && std::memcmp (p, prefix, n) == 0;
}

/** Position just past `terminator` at or after p, or null. */
const char* skipPast (const char* p, const char* end, const char* terminator)
{
    const auto n = std::strlen (terminator);
    for (; (size_t) (end - p) >= n; ++p)
        if (std::memcmp (p, terminator, n) == 0)
            return p + n;
    return nullptr;
}

/** Follows the element structure the way the framework's parser will, counting nesting without
    recursion. Anything the instrument's own files never contain and the parser mishandles is
    refused: processing instructions after the prolog, document type declarations (and with
    them entities that expand to markup). */
juce::String checkStructure (const char* p, const char* end, int maxDepth)
{
    int depth = 0;
    bool rootStarted = false;

    while (p < end)
    {
        p = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)));
        if (p == nullptr)
            break;

        if (startsWith (p, end, "<!--"))
        {
            if ((p = skipPast (p + 4, end, "-->")) == nullptr)
                return "unterminated comment";
            continue;
        }

        if (startsWith (p, end, "<![CDATA["))
        {
            if ((p = skipPast (p + 9, end, "]]>")) == nullptr)
                return "unterminated CDATA section";
            continue;
        }

        if (startsWith (p, end, "<?"))
        {
            if (rootStarted)
                return "processing instruction inside the document";
            if ((p = skipPast (p + 2, end, "?>")) == nullptr)
                return "unterminated processing instruction";
            continue;
        }

        if (startsWith (p, end, "<!"))
            return "declarations are not accepted";

        if (startsWith (p, end, "</"))
        {
            if (--depth < 0)
                return "end tag without a start tag";
            if ((p = skipPast (p + 2, end, ">")) == nullptr)
                return "unterminated end tag";
            continue;
        }

        rootStarted = true;
        bool selfClosing = false;

        for (++p;; ++p)
        {
            if (p >= end)
                return "unterminated tag";

            const auto c = *p;
            if (c == '"' || c == '\'')
            {
                const char quote[] = { c, 0 };
                if ((p = skipPast (p + 1, end, quote)) == nullptr)
                    return "unterminated attribute value";
                --p;
            }
            else if (c == '<')
            {
                return "'<' inside a tag";
            }
            else if (c == '>')
            {
                selfClosing = p[-1] == '/';
                ++p;
                break;
            }
        }

        if (! selfClosing && ++depth > maxDepth)
            return "nested deeper than " + juce::String (maxDepth) + " elements";
    }

    return {};
}
} // namespace

bool isValidUtf8 (const char* utf8, size_t numBytes)
{
    const auto* s = reinterpret_cast<const unsigned char*> (utf8);
    const auto* end = s + numBytes;

    while (s < end)
    {
        const auto c = *s;
        if (c < 0x80)
        {
            ++s;
            continue;
        }

        int extra;
        juce::uint32 code, minimum;
        if ((c & 0xe0) == 0xc0)
            extra = 1, code = c & 0x1fu, minimum = 0x80;
        else if ((c & 0xf0) == 0xe0)
            extra = 2, code = c & 0x0fu, minimum = 0x800;
        else if ((c & 0xf8) == 0xf0)
            extra = 3, code = c & 0x07u, minimum = 0x10000;
        else
            return false;

        if (end - s <= extra)
            return false;

        for (int i = 1; i <= extra; ++i)
        {
            if ((s[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (s[i] & 0x3fu);
        }

        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        s += extra + 1;
    }

    return true;
}

juce::String check (const char* utf8, size_t numBytes, Limits limits)
{
    if (utf8 == nullptr)
        return "no text";

    if (const auto* zero = static_cast<const char*> (std::memchr (utf8, 0, numBytes)))
        numBytes = (size_t) (zero - utf8);

    if (numBytes > limits.maxBytes)
        return "larger than " + juce::String ((juce::int64) limits.maxBytes) + " bytes";

    if (! isValidUtf8 (utf8, numBytes))
        return "not valid UTF-8";

    return checkStructure (utf8, utf8 + numBytes, limits.maxDepth);
}

std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes, Limits limits)
{
    if (check (utf8, numBytes, limits).isNotEmpty())
        return nullptr;

    if (const auto* zero = static_cast<const char*> (std::memchr (utf8, 0, numBytes)))
        numBytes = (size_t) (zero - utf8);

    // Takes a leading byte-order mark off; the bytes are known to be UTF-8 by now.
    juce::XmlDocument document (juce::String::createStringFromData (utf8, (int) numBytes));
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text, Limits limits)
{
    const auto* utf8 = text.toRawUTF8();
    return parse (utf8, std::strlen (utf8), limits);
}

namespace
{
juce::String load (const juce::File& file, Limits limits, juce::MemoryBlock& data)
{
    if (! file.existsAsFile())
        return "no such file";
    if (file.getSize() > (juce::int64) limits.maxBytes)
        return "larger than " + juce::String ((juce::int64) limits.maxBytes) + " bytes";
    if (! file.loadFileAsData (data))
        return "unreadable";
    return {};
}
} // namespace

juce::String checkFile (const juce::File& file, Limits limits)
{
    juce::MemoryBlock data;
    const auto problem = load (file, limits, data);
    return problem.isNotEmpty() ? problem : check (static_cast<const char*> (data.getData()), data.getSize(), limits);
}

std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, Limits limits)
{
    juce::MemoryBlock data;
    if (load (file, limits, data).isNotEmpty())
        return nullptr;
    return parse (static_cast<const char*> (data.getData()), data.getSize(), limits);
}
} // namespace UntrustedXml
