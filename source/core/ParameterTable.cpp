/*
 * Keeps the parameter rows in a static built on the first call and handed out by reference, so
 * references into it stay valid. Row order matters to the layout builder: it notes the
 * reversesamplers choice on passing that row, and a synced length placed earlier would find no
 * mode to ask.
 */
#include "ParameterTable.h"

const std::array<ParameterInfo, 21>& parameterTable()
{
    using E = ParameterEffect;

    static const std::array<ParameterInfo, 21> table { {
        { Ids::attack, E::none },
        { Ids::decay, E::none },
        { Ids::sustain, E::none },
        { Ids::release, E::none },
        { Ids::velsens, E::none },
        { Ids::toneshift, E::none },
        { Ids::hammervol, E::layerVolume },
        { Ids::pedalvol, E::layerVolume },
        { Ids::noisevol, E::layerVolume },
        { Ids::notevol, E::layerVolume },
        { Ids::outputvol, E::none },
        { Ids::detunecents, E::none },
        { Ids::reversesamplers, E::voiceCompression },
        { Ids::reversesamplelength, E::none },
        { Ids::reversesamplelengthbpm, E::none },
        { Ids::midichannel, E::none },
        { Ids::pitchbendrange, E::none },
        { Ids::sampleoffset, E::none },
        { Ids::forwardcompressamount, E::voiceCompression },
        { Ids::reversecompressamount, E::voiceCompression },
        { Ids::loop, E::loopMode },
    } };

    return table;
}
