// How each kind of point plays: the players its notes take from the synthesizer's pool. Kept with
// the engine so the points themselves know nothing of the synthesizer.
#include "BasicSynthSoundPlayer.h"
#include "PlayerPool.h"
#include "VoicePoint.h"
#include "SamplerSoundPlayer.h"
#include "model/BasicSynthSoundPoint.h"
#include "model/SamplerSoundPoint.h"

void SamplerSoundPoint::createPlayers (VoicePoint& voice, float, PlayerSink& out)
{
    out.take (voice.context.getPlayerPool().acquire<SamplerSoundPlayer> (*this, voice));
}

void BasicSynthSoundPoint::createPlayers (VoicePoint& voice, float, PlayerSink& out)
{
    out.take (voice.context.getPlayerPool().acquire<BasicSynthSoundPlayer> (*this, voice));
}

namespace
{
struct ArraySink final : PlayerSink
{
    explicit ArraySink (PlayerArray& array) : out (array) {}

    void take (SoundPlayer::Ptr player) override
    {
        if (player != nullptr)
            out.push_back (std::move (player));
    }

    PlayerArray& out;
};
} // namespace

void collectPlayers (SoundPoint& point, VoicePoint& voice, float velocity, PlayerArray& out)
{
    ArraySink sink (out);
    point.createPlayers (voice, velocity, sink);
}
