/*
 * Reads SFZ text into regions that carry their inherited opcodes. parse starts Parser::file on the
 * top file; it strips comments and hands each line to line(), which handles #define itself,
 * recurses into file() for #include, and passes other text to tokens() with $ names expanded.
 * header() selects where the opcodes after it go. Defines, open scopes and running totals belong
 * to the one Parser, so they carry across included files in reading order. The first failure sets
 * the error and unwinds every level; after a successful read, finish() hands over the control
 * opcodes.
 */
#include "SfzParser.h"

#include "NoteNames.h"
#include "RelativePath.h"
#include "platform/RegularFile.h"
#include "model/UntrustedXml.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace kit::import::sfz
{
namespace
{
constexpr size_t longestDefineName = 64;

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
bool isNameChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/** Text that is not UTF-8 is taken as Latin-1, as older SFZ files are written: the framework's
    strings trust UTF-8 and read past the end of a broken sequence. */
std::string asUtf8 (std::string text)
{
    if (UntrustedXml::isValidUtf8 (text.data(), text.size()))
        return text;
    std::string out;
    out.reserve (text.size() * 2);
    for (const unsigned char c : text)
    {
        // Latin-1 bytes are code points, so the upper half takes two UTF-8 bytes: 0xe9 becomes
        // 0xc3 0xa9. No byte grows to more than two, which is what the reserve above allows for.
        if (c < 0x80)
            out += (char) c;
        else
            out += (char) (0xc0 | (c >> 6)), out += (char) (0x80 | (c & 0x3f));
    }
    return out;
}

std::string_view trimmed (std::string_view s)
{
    while (! s.empty() && isSpace (s.front()))
        s.remove_prefix (1);
    while (! s.empty() && isSpace (s.back()))
        s.remove_suffix (1);
    return s;
}

juce::String toJuce (std::string_view s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

/** The text with // and block comments blanked out, line breaks kept so line numbers hold. */
std::string withoutComments (const std::string& text)
{
    std::string out;
    out.reserve (text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/')
        {
            while (i < text.size() && text[i] != '\n')
                ++i;
            if (i < text.size())
                out += '\n';
        }
        else if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*')
        {
            for (i += 2; i < text.size() && ! (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/'); ++i)
                if (text[i] == '\n')
                    out += '\n';
            ++i;
        }
        else
            out += text[i];
    }
    return out;
}

// Holds references to the sources, output and limits, which must outlive it. `current` can point
// into the parser's own scopes, so a copied Parser would keep writing into the one it was copied
// from.
class Parser
{
public:
    Parser (Sources& s, File& f, const Limits& l) : sources (s), out (f), limits (l) {}

    // Reads one file and, through line(), what it includes. The file and byte totals cover the
    // whole parse, the top file included, and are not lowered on return.
    bool file (const juce::String& name, int depth)
    {
        if (++filesRead > limits.maxFiles)
            return fail ("more than " + juce::String (limits.maxFiles) + " files through #include");

        std::string raw;
        bool quotable = true;
        juce::String why;
        // `here` still names the including line at this point, so a failed read is reported there.
        // The top file has no such line, so its own name is quoted instead.
        if (! sources.read (name, limits.maxFileBytes, raw, quotable, why))
            return fail ("cannot read" + (here.file.isEmpty() ? " \"" + name + "\"" : quote (name.toStdString())) + ": "
                         + why);
        if ((bytesRead += raw.size()) > limits.maxTotalBytes)
            return fail ("the file and its #includes hold more than "
                         + juce::String ((juce::int64) limits.maxTotalBytes) + " bytes");

        const auto text = withoutComments (asUtf8 (std::move (raw)));
        const Position saved = here;
        here = { name, 0, quotable };

        for (size_t start = 0; start <= text.size();)
        {
            auto end = text.find ('\n', start);
            if (end == std::string::npos)
                end = text.size();
            ++here.line;
            if (! line (trimmed (std::string_view (text).substr (start, end - start)), depth))
                return false;
            start = end + 1;
        }

        // Restored only on success: after a failure the message is already built and nothing more
        // is read.
        here = saved;
        return true;
    }

    // Copied only once reading is over, because <control> may be opened again after regions.
    void finish() { out.control = control.opcodes; }

    juce::String error;

private:
    struct Position
    {
        juce::String file;
        int line = 0;
        bool quotable = true;
    };

    struct Target
    {
        Opcodes* opcodes = nullptr;
        bool* quotable = nullptr;
    };

    struct Scope
    {
        Opcodes opcodes;
        bool quotable = true;
        Target target() { return { &opcodes, &quotable }; }
    };

    bool fail (const juce::String& what)
    {
        error = here.file.isEmpty() ? what : here.file + " line " + juce::String (here.line) + ": " + what;
        return false;
    }

    /** `what` quoted when the current file may be quoted, else nothing. */
    juce::String quote (std::string_view what) const
    {
        if (! here.quotable)
            return {};
        auto cut = juce::jmin (what.size(), (size_t) 80);
        while (cut < what.size() && cut > 0 && (what[cut] & 0xc0) == 0x80)
            --cut; // never inside a character
        return " \"" + toJuce (what.substr (0, cut)) + "\"";
    }

    bool line (std::string_view text, int depth)
    {
        // As SFZ players read it, a #define's value is one word, and what follows on the line is
        // read as any line is ("#define $KEY 21 lokey=$KEY hikey=$KEY").
        while (text.rfind ("#define", 0) == 0)
        {
            // The first argument is a view of its own, so define() can overwrite `text` with the
            // remainder while still reading the old line.
            if (! define (trimmed (text.substr (7)), text))
                return false;
            if (text.empty())
                return true;
        }
        if (text.rfind ("#include", 0) == 0)
        {
            // The name lies between the first and last quote and is taken as written: $ names in
            // it are not expanded.
            const auto first = text.find ('"'), last = text.rfind ('"');
            if (first == std::string_view::npos || last <= first)
                return fail ("#include without a quoted file name");
            // With the top file at depth 0, a limit of 2 lets it include a file that includes one
            // more. A file that includes itself is stopped here or by the totals in file().
            if (depth + 1 > limits.maxDepth)
                return fail ("#include nested deeper than " + juce::String (limits.maxDepth) + " files");
            const auto written = text.substr (first + 1, last - first - 1);
            const auto name = pathInside (toJuce (written));
            if (name.isEmpty())
                return fail ("#include" + quote (written) + " leads outside the library's folder");
            return file (name, depth + 1);
        }
        if (! text.empty() && text.front() == '#')
            return fail ("unsupported directive" + quote (text.substr (0, text.find (' '))));

        if (text.find ('$') == std::string_view::npos)
            return tokens (text);

        std::string expanded;
        if (! substitute (text, expanded))
            return false;
        return tokens (expanded);
    }

    /** Reads "$NAME value" and leaves in `after` what follows the value on the line. */
    bool define (std::string_view rest, std::string_view& after)
    {
        size_t nameEnd = 0;
        while (nameEnd < rest.size() && ! isSpace (rest[nameEnd]))
            ++nameEnd;
        const auto name = rest.substr (0, nameEnd);
        bool valid = name.size() >= 2 && name.size() <= longestDefineName && name.front() == '$';
        for (size_t i = 1; valid && i < name.size(); ++i)
            valid = isNameChar (name[i]);
        if (! valid)
            return fail ("#define needs a name of $ and up to " + juce::String ((int) longestDefineName - 1)
                         + " letters, digits or _");

        const auto valueAndAfter = trimmed (rest.substr (nameEnd));
        size_t valueEnd = 0;
        while (valueEnd < valueAndAfter.size() && ! isSpace (valueAndAfter[valueEnd]))
            ++valueEnd;
        after = trimmed (valueAndAfter.substr (valueEnd));

        // The value is expanded now, so a use expands once and never recursively.
        std::string value;
        if (! substitute (valueAndAfter.substr (0, valueEnd), value))
            return false;
        // A later #define of the same name replaces the value, but values already expanded from
        // the old one keep it. A name without a value stores an empty string, so its uses vanish.
        defines[std::string (name)] = std::move (value);
        nameLengths.insert (name.size());
        return true;
    }

    // Copies `text` with defined names replaced. A $ that starts no defined name is kept as a
    // plain character.
    bool substitute (std::string_view text, std::string& result)
    {
        result.clear();
        bool anyReplaced = false;
        for (size_t i = 0; i < text.size();)
        {
            if (text[i] != '$')
            {
                const auto next = text.find ('$', i);
                result.append (text.substr (i, next == std::string_view::npos ? std::string_view::npos : next - i));
                i = next == std::string_view::npos ? text.size() : next;
                continue;
            }

            // The longest defined name here wins, so $VEL does not eat $VELHI.
            size_t run = 1;
            while (i + run < text.size() && run < longestDefineName && isNameChar (text[i + run]))
                ++run;
            bool replaced = false;
            // Lengths count the $ and come longest first. With $VEL and $VELHI defined, $VELX has
            // a run of 5: length 6 is skipped and 4 matches, leaving the X as text.
            for (const auto length : nameLengths)
            {
                if (length > run)
                    continue;
                if (const auto it = defines.find (text.substr (i, length)); it != defines.end())
                {
                    result += it->second;
                    i += length;
                    replaced = true;
                    break;
                }
            }
            if (! replaced)
                result += text[i++];
            anyReplaced = anyReplaced || replaced;

            // Checked at every step, before a result can grow far: with $B as $A$A and $C as $B$B,
            // each line doubles the last. Plain text counts too once the call has replaced
            // something.
            if (anyReplaced && substituted + result.size() > limits.maxDefineBytes)
                return fail ("#define expansion writes more than " + juce::String ((juce::int64) limits.maxDefineBytes)
                             + " bytes");
        }
        if (anyReplaced)
            substituted += result.size();
        return true;
    }

    bool tokens (std::string_view text)
    {
        for (size_t i = 0; i < text.size();)
        {
            while (i < text.size() && isSpace (text[i]))
                ++i;
            if (i >= text.size())
                break;

            if (text[i] == '<')
            {
                const auto close = text.find ('>', i);
                if (close == std::string_view::npos)
                    return fail ("unclosed header");
                if (! header (toJuce (trimmed (text.substr (i + 1, close - i - 1))).toLowerCase()))
                    return false;
                i = close + 1;
                continue;
            }

            const auto equals = text.find ('=', i);
            if (equals == std::string_view::npos)
                return fail ("expected name=value"
                             + (here.quotable ? " near" + quote (text.substr (i)) : juce::String()));
            // Everything up to the = must be one name: in "foo bar=1" the space makes "foo bar" a
            // bad name below.
            const auto name = trimmed (text.substr (i, equals - i));

            // A value runs to the next header or the next " name=" (sample paths may hold spaces).
            size_t valueEnd = text.size();
            // In "sample=My Piano C4.wav lokey=60" the words Piano and C4 are not followed by =,
            // so the scan goes on; lokey is, and the value ends at the space before it.
            for (size_t j = equals + 1; j < text.size();)
            {
                if (text[j] == '<')
                {
                    valueEnd = j;
                    break;
                }
                if (! isSpace (text[j]))
                {
                    ++j;
                    continue;
                }
                size_t word = j;
                while (word < text.size() && isSpace (text[word]))
                    ++word;
                size_t wordEnd = word;
                while (wordEnd < text.size() && isNameChar (text[wordEnd]))
                    ++wordEnd;
                if (wordEnd > word && wordEnd < text.size() && text[wordEnd] == '=')
                {
                    valueEnd = j;
                    break;
                }
                j = wordEnd;
            }

            bool valid = ! name.empty();
            for (const char c : name)
                valid = valid && isNameChar (c);
            if (! valid)
                return fail ("bad opcode name" + quote (name));

            // Before any header, or under an unknown one, an opcode must still be well formed but
            // is neither stored nor counted. A name written twice in one scope keeps the last
            // value.
            if (current.opcodes != nullptr)
            {
                if (++opcodes > limits.maxOpcodes)
                    return fail ("more than " + juce::String ((juce::int64) limits.maxOpcodes) + " opcodes");
                (*current.opcodes)[toJuce (name).toLowerCase()] = toJuce (
                    trimmed (text.substr (equals + 1, valueEnd - equals - 1)));
                *current.quotable = *current.quotable && here.quotable;
            }
            i = valueEnd;
        }
        return true;
    }

    bool header (const juce::String& name)
    {
        if (name == "region")
        {
            if (out.regions.size() >= limits.maxRegions)
                return fail ("more than " + juce::String ((juce::int64) limits.maxRegions) + " regions");
            // Inherited opcodes are copied into each region, so they count per region: a group of
            // 50 opcodes above 1000 regions adds 50000, though the file writes them once.
            opcodes += global.opcodes.size() + master.opcodes.size() + group.opcodes.size();
            if (opcodes > limits.maxOpcodes)
                return fail ("more than " + juce::String ((juce::int64) limits.maxOpcodes) + " opcodes");

            // Starts from the global opcodes; master and then group are laid over them, so the
            // narrower scope wins. The region's own opcodes come last, through `current`.
            Region r { global.opcodes,
                       here.file + " line " + juce::String (here.line),
                       global.quotable && master.quotable && group.quotable,
                       {} };
            // Taken as it stands at this header, so a later default_path reaches only the regions
            // after it.
            if (const auto path = control.opcodes.find ("default_path"); path != control.opcodes.end())
                r.defaultPath = path->second;
            for (const auto& [k, v] : master.opcodes)
                r.opcodes[k] = v;
            for (const auto& [k, v] : group.opcodes)
                r.opcodes[k] = v;
            out.regions.push_back (std::move (r));
            // Points at the stored region, not at r, which has been moved from. A further
            // push_back may move the regions, so `current` must be set anew after each one.
            current = { &out.regions.back().opcodes, &out.regions.back().quotable };
            return true;
        }

        // A wider header clears the narrower scopes, so a group does not outlive its master.
        // control is not cleared: a second <control> adds to the first.
        if (name == "group")
            group = {}, current = group.target();
        else if (name == "master")
            master = {}, group = {}, current = master.target();
        else if (name == "global")
            global = {}, master = {}, group = {}, current = global.target();
        else if (name == "control")
            current = control.target();
        else
        {
            if (out.unknownHeaders.size() < 100 && here.quotable)
                out.unknownHeaders.insert ("<" + name.substring (0, 40) + ">");
            current = {};
        }
        return true;
    }

    Sources& sources;
    File& out;
    const Limits& limits;

    Position here;
    int filesRead = 0;
    size_t bytesRead = 0, substituted = 0, opcodes = 0;
    std::map<std::string, std::string, std::less<>> defines;
    std::set<size_t, std::greater<>> nameLengths;
    Scope global, master, group, control;
    Target current; // where opcodes go: the open header's scope or the last region
};
} // namespace

// An empty result means the name was refused. Names count from the library's folder, not from the
// including file's own.
juce::String pathInside (const juce::String& includeName)
{
    juce::StringArray parts;
    return walkRelativePath (parts, includeName) ? parts.joinIntoString ("/") : juce::String();
}

bool FolderSources::read (const juce::String& name, size_t maxBytes, std::string& text, bool& quotable,
                          juce::String& error)
{
    const auto file = folder.getChildFile (name);
    // A link may lead anywhere: what it leads to must be inside the folder too.
    std::error_code failed;
    const auto real = std::filesystem::weakly_canonical (file.getFullPathName().toStdString(), failed);
    const auto root = std::filesystem::weakly_canonical (folder.getFullPathName().toStdString(), failed);
    // Compares whole path components: for root /lib/a, the path /lib/ab/x differs at ab and is
    // refused, where a text prefix would match.
    const auto [rootEnd, realAt] = std::mismatch (root.begin(), root.end(), real.begin(), real.end());
    if (failed || rootEnd != root.end())
    {
        error = "it leads outside the library's folder";
        return false;
    }
    juce::MemoryBlock data;
    if (error = readRegularFile (file, maxBytes, data); error.isNotEmpty())
        return false;
    text.assign (static_cast<const char*> (data.getData()), data.getSize());
    quotable = file.isAChildOf (folder);
    return true;
}

int keyValue (const juce::String& value)
{
    const auto v = value.trim();
    // The length is checked before the number is read, so a long run of digits cannot overflow: 60
    // gives 60, while 128 and 0060 give -1. Anything else, a minus sign included, is tried as a
    // note name.
    if (v.containsOnly ("0123456789") && v.isNotEmpty())
        return v.length() <= 3 && v.getIntValue() <= 127 ? v.getIntValue() : -1;
    return keyFromNoteName (v);
}

// On failure `out` keeps the regions read so far but does not receive the control opcodes, so its
// content is complete only when this returns true.
bool parse (const juce::String& topName, Sources& sources, File& out, juce::String& error, const Limits& limits)
{
    Parser parser (sources, out, limits);
    if (! parser.file (topName, 0))
    {
        error = parser.error;
        return false;
    }
    parser.finish();
    return true;
}
} // namespace kit::import::sfz
