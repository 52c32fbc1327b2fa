/*
 * Turns the text of a .scl scale or a .kbm keyboard mapping into a Scale or Mapping, or into a
 * message saying why it cannot. Both readers pass the text through split(), which applies the size
 * limits and drops comment lines, then check the first word of each line they need. A result with
 * an error may hold a half-filled value, so ok() must be checked before value is used.
 * Scale::centsOf() relies on what readScale() has ensured: the last entry is a period above zero.
 */
#include "ScalaFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Scala
{
namespace
{
/** The lines that are not comments, with their line numbers, or why the text is not read. */
struct Lines
{
    // Each view points into the text given to split(), so that text must outlive this. The numbers
    // count comment lines too, so a message names the line an editor shows.
    std::vector<std::pair<int, std::string_view>> lines;
    std::string error;
};

std::string_view trimmed (std::string_view s)
{
    while (! s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix (1);
    while (! s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix (1);
    return s;
}

Lines split (std::string_view text, const char* kind)
{
    Lines out;
    if (text.size() > maxBytes)
    {
        out.error = std::string ("not a ") + kind + ": larger than " + std::to_string (maxBytes / 1024) + " KB";
        return out;
    }
    if (text.find ('\0') != std::string_view::npos)
    {
        out.error = std::string ("not a ") + kind + ": it holds binary data";
        return out;
    }

    int number = 0;
    size_t start = 0;
    while (start <= text.size())
    {
        auto end = text.find_first_of ("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const auto line = text.substr (start, end - start);
        if (++number > maxLines)
        {
            out.error = std::string ("not a ") + kind + ": more than " + std::to_string (maxLines) + " lines";
            return out;
        }
        if (line.empty() || line.front() != '!')
            out.lines.emplace_back (number, line);

        // Leaves before text[end] is read below, since no line break stands at the end of the
        // text.
        if (end == text.size())
            break;
        // A CR LF pair is one line break; taken as two, it would add an empty line and throw off
        // the line numbers.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return out;
}

/** The line's first word: numbers end where a label or comment begins. */
std::string_view firstWord (std::string_view line)
{
    line = trimmed (line);
    const auto end = line.find_first_of (" \t!");
    return line.substr (0, end);
}

// from_chars takes no leading +, so it is removed first. The word must be used up to its end:
// "12a" fails, as do an empty word and a number too large for long. Callers must not use value
// after a failure.
bool readInteger (std::string_view word, long& value)
{
    if (! word.empty() && word.front() == '+')
        word.remove_prefix (1);
    const auto [last, error] = std::from_chars (word.data(), word.data() + word.size(), value);
    return error == std::errc() && last == word.data() + word.size();
}

std::string at (int line)
{
    return "line " + std::to_string (line) + ": ";
}

/** A pitch in cents from "701.955" (cents, they have a point), "3/2" or "2" (a ratio). */
std::string readPitch (std::string_view word, double& cents)
{
    if (word.empty())
        return "no pitch";

    // The point alone decides the form: "2.0" is two cents, while "2" is the ratio 2/1, or 1200
    // cents.
    if (word.find ('.') != std::string_view::npos)
    {
        if (word.front() == '+')
            word.remove_prefix (1);
        const auto [last, error] = std::from_chars (word.data(), word.data() + word.size(), cents);
        if (error != std::errc() || last != word.data() + word.size() || ! std::isfinite (cents))
            return "\"" + std::string (word) + "\" is not a number of cents";
    }
    else
    {
        const auto slash = word.find ('/');
        long numerator = 0, denominator = 1;
        if (! readInteger (word.substr (0, slash), numerator)
            || (slash != std::string_view::npos && ! readInteger (word.substr (slash + 1), denominator)))
            return "\"" + std::string (word) + "\" is not a ratio";
        if (numerator <= 0 || denominator <= 0)
            return "the ratio " + std::string (word) + " is not above zero";
        // Both numbers are above zero here, as the division and log2 need. 3/2 gives about
        // 701.955; a ratio below 1, such as 1/2, gives a negative pitch, -1200.
        cents = 1200.0 * std::log2 ((double) numerator / (double) denominator);
    }

    if (! (std::abs (cents) <= maxCents))
        return "the pitch " + std::string (word) + " lies more than ten octaves from 1/1";
    return {};
}

// Rounds down where C++ division rounds toward zero, so a key just below the middle one falls in
// the repeat beneath: floorDiv (-1, 12) is -1 and floorDiv (-13, 12) is -2. b must be above zero.
long floorDiv (long a, long b) noexcept
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
} // namespace

// Splits the degree into whole periods and a step from 0 to n - 1. Step 0 is 1/1, which the list
// does not store, so step s is cents[s - 1]. In a 12-note equal scale, degree -1 is period -1 and
// step 11: -1200 + 1100 = -100 cents.
double Scale::centsOf (long degree) const noexcept
{
    const auto n = (long) cents.size();
    if (n == 0)
        return 0.0;
    const auto periods = floorDiv (degree, n);
    const auto step = degree - periods * n;
    return (double) periods * cents.back() + (step == 0 ? 0.0 : cents[(size_t) step - 1]);
}

Mapping Mapping::standard()
{
    Mapping m;
    m.referenceKey = 60;
    // Nine equal semitones below 440 Hz, about 261.63 Hz.
    m.frequency = 440.0 * std::pow (2.0, -9.0 / 12.0);
    return m;
}

Read<Scale> readScale (std::string_view text)
{
    Read<Scale> out;
    const auto lines = split (text, "Scala scale (.scl)");
    if (! lines.error.empty())
    {
        out.error = lines.error;
        return out;
    }

    // Blank lines are no notes: only the description may be empty.
    auto l = lines.lines;
    // The description in l[0] is spared even when blank. Other blank lines, such as the one
    // split() yields after a final line break, would be counted and read as notes.
    if (! l.empty())
        l.erase (
            std::remove_if (l.begin() + 1, l.end(), [] (const auto& line) { return trimmed (line.second).empty(); }),
            l.end());
    long count = 0;
    if (l.size() < 2 || ! readInteger (firstWord (l[1].second), count))
    {
        out.error = "not a Scala scale (.scl): its second line that is no comment must give the number of notes";
        return out;
    }
    if (count < 1 || count > maxDegrees)
    {
        out.error = at (l[1].first) + "a scale has 1 to " + std::to_string (maxDegrees) + " notes, not "
                    + std::to_string (count);
        return out;
    }
    if ((long) l.size() - 2 < count)
    {
        out.error = "the scale says it has " + std::to_string (count) + " notes but lists "
                    + std::to_string (l.size() - 2);
        return out;
    }

    out.value.description = std::string (trimmed (l[0].second));
    for (long i = 0; i < count; ++i)
    {
        const auto& [number, line] = l[(size_t) i + 2];
        double cents = 0.0;
        if (const auto problem = readPitch (firstWord (line), cents); ! problem.empty())
        {
            out.error = at (number) + problem;
            return out;
        }
        out.value.cents.push_back (cents);
    }

    // centsOf() adds this interval once for each repeat, so at zero or below the scale would not
    // rise from one period to the next.
    if (! (out.value.cents.back() > 0.0))
        out.error = "the scale's last note, the interval it repeats at, must lie above 1/1";
    return out;
}

Read<Mapping> readMapping (std::string_view text)
{
    Read<Mapping> out;
    const auto lines = split (text, "Scala keyboard mapping (.kbm)");
    if (! lines.error.empty())
    {
        out.error = lines.error;
        return out;
    }

    const auto& l = lines.lines;
    if (l.size() < 7)
    {
        out.error = "not a Scala keyboard mapping (.kbm): it needs seven numbers before its map";
        return out;
    }

    auto& m = out.value;
    long header[7] {};
    const char* names[7] { "map size",      "first key",           "last key",     "middle key",
                           "reference key", "reference frequency", "octave degree" };
    for (int i = 0; i < 7; ++i)
    {
        const auto word = firstWord (l[(size_t) i].second);
        if (i == 5)
        {
            double hz = 0.0;
            const auto w = ! word.empty() && word.front() == '+' ? word.substr (1) : word;
            const auto [last, error] = std::from_chars (w.data(), w.data() + w.size(), hz);
            if (word.empty() || error != std::errc() || last != w.data() + w.size() || ! (hz >= 1.0 && hz <= 20000.0))
            {
                out.error = at (l[5].first) + "the reference frequency must be 1 to 20000 Hz";
                return out;
            }
            m.frequency = hz;
            continue;
        }
        // Sizes and degrees go up to maxDegrees and MIDI keys to 127, so the casts to int below
        // lose nothing.
        const long highest = i == 0 || i == 6 ? maxDegrees : 127;
        if (! readInteger (word, header[i]) || header[i] < 0 || header[i] > highest)
        {
            out.error = at (l[(size_t) i].first) + "the " + names[i] + " must be a whole number from 0 to "
                        + std::to_string (highest);
            return out;
        }
    }

    m.mapSize = (int) header[0];
    m.firstKey = (int) header[1];
    m.lastKey = (int) header[2];
    m.middleKey = (int) header[3];
    m.referenceKey = (int) header[4];
    m.octaveDegree = (int) header[6];
    if (m.firstKey > m.lastKey)
    {
        out.error = "the mapping's first key lies above its last";
        return out;
    }

    m.degrees.assign ((size_t) m.mapSize, -1); // entries left off at the end are keys left out
    for (size_t i = 7; i < l.size() && i - 7 < (size_t) m.mapSize; ++i)
    {
        const auto word = firstWord (l[i].second);
        if (word == "x" || word == "X")
            continue;
        long degree = 0;
        // An entry may exceed the scale's size, as centsOf() carries it into higher periods: 14 in
        // a 12-note scale is step 2, one period up.
        if (! readInteger (word, degree) || degree < 0 || degree > maxDegrees * 4)
        {
            out.error = at (l[i].first) + "a map entry is a scale degree from 0 to " + std::to_string (maxDegrees * 4)
                        + " or x";
            return out;
        }
        m.degrees[i - 7] = (int) degree;
    }

    // Wraps the reference key's distance from the middle key into the map: with keys 69 and 60 and
    // a map of 7, i is 9, one repeat comes off and entry 2 is checked. Without a degree there, the
    // frequency would have no pitch to anchor.
    if (m.mapSize > 0)
    {
        const long i = m.referenceKey - m.middleKey;
        if (m.degrees[(size_t) (i - floorDiv (i, m.mapSize) * m.mapSize)] < 0)
            out.error = "the mapping leaves out its own reference key";
    }
    return out;
}
} // namespace Scala
