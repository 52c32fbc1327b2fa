// How each kind of point plays: the players its notes take from the synthesizer's pool. Kept with
// the engine so the points themselves know nothing of the synthesizer.
#include "BasicSynthSoundPlayer.h"
#include "PlayerPool.h"
#include "SamplerSoundPlayer.h"
#include "VoicePoint.h"
#include "model/BasicSynthSoundPoint.h"
#include "model/SamplerSoundPoint.h"

namespace
{
struct PoolMaker final : PlayerMaker
{
    PoolMaker (VoicePoint& v, PlayerSink& sink) : voice (v), out (sink) {}

    void makePlayer (SamplerSoundPoint& point) override
    {
        out.take (voice.context.getPlayerPool().acquire<SamplerSoundPlayer> (point, voice));
    }

    void makePlayer (BasicSynthSoundPoint& point) override
    {
        out.take (voice.context.getPlayerPool().acquire<BasicSynthSoundPlayer> (point, voice));
    }

    VoicePoint& voice;
    PlayerSink& out;
};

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

void createPlayers (SoundPoint& point, VoicePoint& voice, PlayerSink& out)
{
    PoolMaker maker (voice, out);
    point.createPlayers (maker);
}

void collectPlayers (SoundPoint& point, VoicePoint& voice, float, PlayerArray& out)
{
    ArraySink sink (out);
    createPlayers (point, voice, sink);
}
