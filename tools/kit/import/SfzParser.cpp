#include "SfzParser.h"

#include "NoteNames.h"

namespace kit::import::sfz
{
namespace
{
juce::String withoutComments (const juce::String& text)
{
    juce::String out;
    out.preallocateBytes (text.getNumBytesAsUTF8());
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == '/' && text[i + 1] == '/')
        {
            while (i < text.length() && text[i] != '\n')
                ++i;
            out << '\n';
        }
        else if (text[i] == '/' && text[i + 1] == '*')
        {
            i += 2;
            while (i < text.length() && ! (text[i] == '*' && text[i + 1] == '/'))
            {
                if (text[i] == '\n')
                    out << '\n';
                ++i;
            }
            ++i;
        }
        else
            out << text[i];
    }
    return out;
}

juce::String substitute (juce::String line, const std::vector<std::pair<juce::String, juce::String>>& defines)
{
    // Longest names first, so $VEL does not eat $VELHI.
    for (const auto& [name, value] : defines)
        line = line.replace (name, value);
    return line;
}
} // namespace

int keyValue (const juce::String& value)
{
    const auto v = value.trim();
    if (v.containsOnly ("0123456789") && v.isNotEmpty())
        return v.getIntValue() <= 127 ? v.getIntValue() : -1;
    return keyFromNoteName (v);
}

bool parse (const juce::String& text, File& out, juce::String& error)
{
    std::vector<std::pair<juce::String, juce::String>> defines;
    Opcodes global, master, group, control;
    Opcodes* current = nullptr;

    auto lines = juce::StringArray::fromLines (withoutComments (text));
    for (int lineIndex = 0; lineIndex < lines.size(); ++lineIndex)
    {
        auto line = lines[lineIndex].trim();
        if (line.startsWith ("#define"))
        {
            const auto rest = line.substring (7).trim();
            const auto name = rest.upToFirstOccurrenceOf (" ", false, false).trim();
            defines.push_back ({ name, rest.fromFirstOccurrenceOf (" ", false, false).trim() });
            std::sort (defines.begin(), defines.end(),
                       [] (const auto& a, const auto& b) { return a.first.length() > b.first.length(); });
            continue;
        }
        if (line.startsWith ("#"))
        {
            error = "line " + juce::String (lineIndex + 1) + ": unsupported directive "
                    + line.upToFirstOccurrenceOf (" ", false, false);
            return false;
        }
        line = substitute (line, defines);

        int i = 0;
        while (i < line.length())
        {
            while (i < line.length() && juce::CharacterFunctions::isWhitespace (line[i]))
                ++i;
            if (i >= line.length())
                break;

            if (line[i] == '<')
            {
                const int close = line.indexOfChar (i, '>');
                if (close < 0)
                {
                    error = "line " + juce::String (lineIndex + 1) + ": unclosed header";
                    return false;
                }
                const auto header = line.substring (i + 1, close).trim().toLowerCase();
                i = close + 1;

                if (header == "region")
                {
                    out.regions.push_back ({});
                    out.regions.back().line = lineIndex + 1;
                    out.regions.back().opcodes = global;
                    for (const auto& [k, v] : master)
                        out.regions.back().opcodes[k] = v;
                    for (const auto& [k, v] : group)
                        out.regions.back().opcodes[k] = v;
                    current = &out.regions.back().opcodes;
                }
                else if (header == "group")
                {
                    group.clear();
                    current = &group;
                }
                else if (header == "master")
                {
                    master.clear();
                    group.clear();
                    current = &master;
                }
                else if (header == "global")
                {
                    global.clear();
                    master.clear();
                    group.clear();
                    current = &global;
                }
                else if (header == "control")
                {
                    current = &control;
                }
                else
                {
                    out.unknownHeaders.addIfNotAlreadyThere ("<" + header + ">");
                    current = nullptr;
                }
                continue;
            }

            // name=value; a value runs to the next name= or header (sample paths may hold spaces).
            const int equals = line.indexOfChar (i, '=');
            if (equals < 0)
            {
                error = "line " + juce::String (lineIndex + 1) + ": expected name=value near \""
                        + line.substring (i, i + 20) + "\"";
                return false;
            }
            const auto name = line.substring (i, equals).trim();
            int end = equals + 1;
            int valueEnd = line.length();
            for (int j = end; j < line.length(); ++j)
            {
                if (line[j] == '<')
                {
                    valueEnd = j;
                    break;
                }
                if (juce::CharacterFunctions::isWhitespace (line[j]))
                {
                    int k = j;
                    while (k < line.length() && juce::CharacterFunctions::isWhitespace (line[k]))
                        ++k;
                    int n = k;
                    while (n < line.length() && (juce::CharacterFunctions::isLetterOrDigit (line[n]) || line[n] == '_'))
                        ++n;
                    if (n > k && n < line.length() && line[n] == '=')
                    {
                        valueEnd = j;
                        break;
                    }
                }
            }
            const auto value = line.substring (end, valueEnd).trim();
            i = valueEnd;

            if (name.isEmpty()
                || ! name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"))
            {
                error = "line " + juce::String (lineIndex + 1) + ": bad opcode name \"" + name + "\"";
                return false;
            }
            if (current != nullptr)
                (*current)[name.toLowerCase()] = value;
        }
    }

    out.defaultPath = control.count ("default_path") ? control["default_path"] : juce::String();
    return true;
}
} // namespace kit::import::sfz
