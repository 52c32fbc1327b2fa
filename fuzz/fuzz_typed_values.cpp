// Text typed into a slider's value box, and the values the texts are made from.
#include "core/ParameterLayout.h"
#include "editor/TextFunctions.h"
#include "model/UntrustedXml.h"

#include <cmath>
#include <cstring>

namespace
{
void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A text box only ever holds valid text.
    if (! UntrustedXml::isValidUtf8 (reinterpret_cast<const char*> (data), size))
        return 0;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    using namespace TextFunctions;
    for (const auto read : { timeValueFromText, decibelValueFromText, detuneValueFromText, semitoneValueFromText, percentValueFromText,
                             midiChannelValueFromText, hertzValueFromText, stretchValueFromText })
        require (std::isfinite (read (text)));

    const auto length = SyncedLength::fromText (text);
    require (std::isfinite (length) && length >= 0.0f);

    // The bytes as a value: every text drawn from it is safe, and a synced length's text reads
    // back to the same length in every reverse mode.
    double value = 0.0;
    std::memcpy (&value, data, std::min (size, sizeof (value)));
    for (const auto write : { timeTextFromValue, decibelTextFromValue, detuneTextFromValue, semitoneTextFromValue, percentTextFromValue,
                              midiChannelTextFromValue, hertzTextFromValue, stretchTextFromValue })
        require (write (value).isNotEmpty());

    const auto snapped = SyncedLength::snap (std::isfinite (value) ? (float) juce::jlimit (-64.0, 64.0, value) : 1.0f);
    for (int mode = 0; mode <= 4; ++mode)
        require (SyncedLength::snap (SyncedLength::fromText (SyncedLength::toText (snapped, mode))) == snapped);
    return 0;
}
