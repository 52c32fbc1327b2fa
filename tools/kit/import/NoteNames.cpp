#include "NoteNames.h"

namespace kit::import
{
int keyFromNoteName (const juce::String& text)
{
    const auto name = text.trim().toLowerCase();
    if (name.isEmpty())
        return -1;

    static const int steps[] = { 9, 11, 0, 2, 4, 5, 7 }; // a b c d e f g
    const auto letter = name[0];
    if (letter < 'a' || letter > 'g')
        return -1;

    int key = steps[letter - 'a'];
    int i = 1;
    while (i < name.length() && (name[i] == '#' || name[i] == 's' || name[i] == 'b'))
    {
        key += name[i] == 'b' ? -1 : 1;
        ++i;
    }

    // An octave is an optional minus and one or two digits; anything longer
    // names no MIDI key and would overflow the sum below.
    const auto octave = name.substring (i);
    const auto digits = octave.startsWithChar ('-') ? octave.substring (1) : octave;
    if (digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789"))
        return -1;

    key += (octave.getIntValue() + 1) * 12;
    return key >= 0 && key <= 127 ? key : -1;
}
} // namespace kit::import
