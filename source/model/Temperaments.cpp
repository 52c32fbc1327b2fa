#include "Temperaments.h"

namespace Temperaments
{
const Pitches& pitches (int temperament) noexcept
{
    // Cents above the key, from the temperaments' definitions: Werckmeister III tempers C-G,
    // G-D, D-A and B-F# by a quarter of the Pythagorean comma; Kirnberger III C-G-D-A-E by a
    // quarter of the syntonic comma; Vallotti F-C-G-D-A-E-B by a sixth of the Pythagorean comma;
    // quarter-comma meantone has eleven fifths of 696.578 cents from E-flat to G-sharp; just
    // intonation the ratios 1/1 16/15 9/8 6/5 5/4 4/3 45/32 3/2 8/5 5/3 9/5 15/8.
    static const std::array<Pitches, numTemperaments> table { {
        { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100 },
        { 0, 90.225, 192.180, 294.135, 390.225, 498.045, 588.270, 696.090, 792.180, 888.270, 996.090, 1092.180 },
        { 0, 90.225, 193.157, 294.135, 386.314, 498.045, 590.224, 696.578, 792.180, 889.735, 996.090, 1088.269 },
        { 0, 94.135, 196.090, 298.045, 392.180, 501.955, 592.180, 698.045, 796.090, 894.135, 1000.000, 1090.225 },
        { 0, 76.049, 193.157, 310.265, 386.314, 503.422, 579.471, 696.578, 772.627, 889.735, 1006.843, 1082.892 },
        { 0, 111.731, 203.910, 315.641, 386.314, 498.045, 590.224, 701.955, 813.686, 884.359, 1017.596, 1088.269 },
    } };

    return table[(std::size_t) (temperament >= 0 && temperament < numTemperaments ? temperament : 0)];
}

namespace
{
int pitchClass (int n) noexcept
{
    return ((n % 12) + 12) % 12;
}

double offEqual (const Pitches& p, int degree) noexcept
{
    return p[(std::size_t) degree] - 100.0 * degree;
}
} // namespace

double deviation (int temperament, int key, int midiNote) noexcept
{
    if (temperament <= 0 || temperament >= numTemperaments)
        return 0.0;

    const auto& p = pitches (temperament);
    const int k = pitchClass (key);
    return offEqual (p, pitchClass (midiNote - k)) - offEqual (p, pitchClass (9 - k));
}
} // namespace Temperaments
