#include "UpdateAnswer.h"

#include "model/UntrustedXml.h"

#include <cstring>

namespace UpdateAnswer
{
bool isSafeToParse (const juce::String& answer)
{
    int depth = 0, digits = 0;
    bool inString = false;

    for (auto p = answer.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        digits = ! inString && c >= '0' && c <= '9' ? digits + 1 : 0;
        if (digits > maxDigits)
            return false;

        if (inString)
        {
            if (c == '\\')
            {
                if ((++p).isEmpty())
                    break;
            }
            else if (c == '"')
            {
                inString = false;
            }
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '-')
        {
            // The framework's reader takes the character after a minus as a digit unchecked: at
            // the text's end it reads past it.
            const auto next = p[1];
            if (! (next >= '0' && next <= '9'))
                return false;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxNesting)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return true;
}

juce::String publishedVersion (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    // JSON text holds no NUL; the framework's reader could be led past one into what follows.
    if (bytes == nullptr || numBytes == 0 || std::memchr (bytes, 0, numBytes) != nullptr
        || ! UntrustedXml::isValidUtf8 (bytes, numBytes))
        return {};

    const auto answer = juce::String::fromUTF8 (bytes, (int) numBytes);
    if (! isSafeToParse (answer))
        return {};

    const auto json = juce::JSON::parse (answer);
    return json.isObject() && json.hasProperty ("version") ? json["version"].toString() : juce::String();
}
} // namespace UpdateAnswer
