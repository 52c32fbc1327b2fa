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

    const auto octave = name.substring (i);
    if (octave.isEmpty() || ! octave.trimCharactersAtStart ("-").containsOnly ("0123456789")
        || octave.trimCharactersAtStart ("-").isEmpty())
        return -1;

    key += (octave.getIntValue() + 1) * 12;
    return key >= 0 && key <= 127 ? key : -1;
}
} // namespace kit::import
