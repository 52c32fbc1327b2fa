#pragma once

#include "JuceHeaders.h"

/** How the instrument's own value types are written as tree properties. */

namespace juce
{
/** Colours are stored as lowercase hexadecimal ARGB without prefix or leading zeros. */
template <>
struct VariantConverter<Colour>
{
    static Colour fromVar (const var& v) { return Colour ((uint32) v.toString().getHexValue32()); }
    static var toVar (const Colour& c) { return String::toHexString ((int) c.getARGB()); }
};
} // namespace juce

/** Converter for enumerations stored as an int var holding their code. No range check is
    made on reading: out-of-range codes have a defined meaning wherever they are used. */
template <typename Enum>
struct IntCodeConverter
{
    static Enum fromVar (const juce::var& v) { return static_cast<Enum> ((int) v); }
    static juce::var toVar (const Enum& e) { return static_cast<int> (e); }
};

#define QUELLIN_INT_CODE_CONVERTER(EnumType) \
    namespace juce { template <> struct VariantConverter<EnumType> : IntCodeConverter<EnumType> {}; }
