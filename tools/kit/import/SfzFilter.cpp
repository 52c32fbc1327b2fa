#include "SfzFilter.h"

#include <cmath>

namespace kit::import
{
namespace
{
const char* const filterOpcodes[] = { "cutoff",        "resonance",    "fil_type",    "fil_keytrack",
                                      "fil_keycenter", "fil_veltrack", "fileg_depth", "fileg_delay",
                                      "fileg_attack",  "fileg_hold",   "fileg_decay", "fileg_sustain" };

double number (const sfz::Opcodes& o, const char* name, double fallback)
{
    const auto it = o.find (name);
    const double value = it != o.end() ? it->second.getDoubleValue() : fallback;
    return std::isfinite (value) ? value : fallback;
}

/** The filter envelope's level (0..1) 0.35 s into the note, its decay taken as a straight line. */
double envelopeLevel (const sfz::Opcodes& o)
{
    const auto seconds = [&] (const char* name) { return juce::jlimit (0.0, 600.0, number (o, name, 0.0)); };
    const double sustain = juce::jlimit (0.0, 1.0, number (o, "fileg_sustain", 100.0) / 100.0);
    double t = 0.35 - seconds ("fileg_delay");
    if (t < 0.0)
        return 0.0;
    if (const double attack = seconds ("fileg_attack"); t < attack)
        return t / attack;
    t -= seconds ("fileg_attack") + seconds ("fileg_hold");
    if (t < 0.0)
        return 1.0;
    const double decay = seconds ("fileg_decay");
    return t < decay ? 1.0 - (1.0 - sustain) * t / decay : sustain;
}
} // namespace

bool isSfzFilterOpcode (const juce::String& name)
{
    for (const auto* known : filterOpcodes)
        if (name == known)
            return true;
    return false;
}

std::function<LowPass (int key, int velocity)> sfzLowpass (const sfz::Opcodes& o, juce::String& unsupported)
{
    if (o.count ("cutoff") == 0)
        return {};
    const auto type = o.count ("fil_type") != 0 ? o.at ("fil_type").trim() : juce::String ("lpf_2p");
    if (type != "lpf_2p" && type != "lpf_1p")
    {
        unsupported = "fil_type=" + type;
        return {};
    }

    const double cutoff = number (o, "cutoff", 0.0);
    if (cutoff <= 0.0)
        return {};
    const double keytrack = number (o, "fil_keytrack", 0.0), keycenter = number (o, "fil_keycenter", 60.0);
    const double veltrack = number (o, "fil_veltrack", 0.0);
    const double envelopeCents = number (o, "fileg_depth", 0.0) * envelopeLevel (o);
    const LowPass shape { 0.0, juce::jlimit (0.0, 96.0, number (o, "resonance", 0.0)),
                          type == "lpf_1p" ? LowPass::Kind::sfzOnePole : LowPass::Kind::sfzTwoPole };
    return [=] (int key, int velocity)
    {
        const double cents = keytrack * (key - keycenter) + veltrack * velocity / 127.0 + envelopeCents;
        auto filter = shape;
        filter.cutoffHz = cutoff * std::pow (2.0, juce::jlimit (-12000.0, 12000.0, cents) / 1200.0);
        return filter;
    };
}
} // namespace kit::import
