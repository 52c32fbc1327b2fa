#pragma once

#include "SfzParser.h"
#include "model/PointFilter.h"

/** An SFZ region's low-pass, for the voice filter to run as sfizz runs it. */
namespace kit::import
{
/** The filter opcodes read here. */
bool isSfzFilterOpcode (const juce::String& name);

/** The region's low-pass: cutoff, resonance, fil_keytrack (cents a key from fil_keycenter),
    fil_veltrack (cents at full velocity) and the filter envelope (fileg_*, its depth in cents).
    None without a cutoff; `unsupported` receives a filter type other than lpf_1p and lpf_2p,
    which is then left out. */
FilterShape sfzFilter (const sfz::Opcodes& opcodes, juce::String& unsupported);
} // namespace kit::import
