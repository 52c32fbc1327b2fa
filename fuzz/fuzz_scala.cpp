// A Scala scale and keyboard mapping: the bytes before a line "%%" as the scale, the rest as the
// mapping (the whole input is read as each kind too). Whatever reads must tune every key to a
// finite pitch within the table's bounds.
#include "model/TuningTable.h"

#include <cmath>
#include <string_view>

namespace
{
void require (bool condition)
{
    if (! condition)
        __builtin_trap();
}

void requireSane (const TuningTable& table)
{
    for (int key = 0; key < 128; ++key)
    {
        const auto offset = table.offsets[(size_t) key];
        require (std::isfinite (offset) && std::abs (offset) <= TuningTable::maxOffset);
        const auto hz = table.frequency (key);
        require (std::isfinite (hz) && hz > 0.0);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string_view input (reinterpret_cast<const char*> (data), size);
    const auto split = input.find ("\n%%\n");
    const auto sclText = input.substr (0, split);
    const auto kbmText = split == std::string_view::npos ? input : input.substr (split + 4);

    const auto scale = Scala::readScale (sclText);
    const auto mapping = Scala::readMapping (kbmText);
    require (scale.ok() || ! scale.error.empty());
    Scala::readMapping (input);

    if (! scale.ok())
        return 0;
    require (! scale.value.cents.empty() && scale.value.cents.back() > 0.0);

    TuningSettings settings;
    settings.scale = scale.value;
    if (mapping.ok())
        settings.mapping = mapping.value;
    // The other settings from the input's first bytes, over their whole ranges and beyond.
    settings.referenceHz = 400.0 + (size > 0 ? data[0] : 0) * 0.5;
    settings.stretch = size > 1 ? data[1] / 64.0 : 0.0;
    requireSane (TuningTable::compute (settings));

    settings.scale.reset();
    settings.temperament = size > 2 ? data[2] % 8 - 1 : 0;
    settings.key = size > 3 ? data[3] % 14 - 1 : 0;
    requireSane (TuningTable::compute (settings));
    return 0;
}
