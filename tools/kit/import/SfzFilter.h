#pragma once

#include "SfzParser.h"
#include "SourceInstrument.h"

/** An SFZ region's low-pass as sfizz runs it, for the level it leaves (the instrument has no
    filter: its colour is named in the warning). */
namespace kit::import
{
/** The filter opcodes read here. */
bool isSfzFilterOpcode (const juce::String& name);

/** The region's low-pass at each key and velocity: cutoff moved by fil_keytrack (cents a key from
    fil_keycenter), fil_veltrack (cents at full velocity) and fileg_depth as far as the filter
    envelope has come a third of a second into the note. Empty without a cutoff; `unsupported`
    receives a filter type other than lpf_1p and lpf_2p, which is then left out. */
std::function<LowPass (int key, int velocity)> sfzLowpass (const sfz::Opcodes& opcodes, juce::String& unsupported);
} // namespace kit::import
