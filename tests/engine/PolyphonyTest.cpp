// How many note voices may sound at once: 64 by default, up to 256, changed while playing.
#include "support/AllocationCounter.h"
#include "support/Instrument.h"
#include "support/SamplerRig.h"
#include "support/SynthInspection.h"

#include <gtest/gtest.h>

namespace
{
using namespace build;

// Every key plays the one sine, repitched; the pedal holds it at full level.
juce::ValueTree notes()
{
    return layer ("notes", "Note On", { sine (60, 100, { { Ids::release, 0.05 } }) });
}

constexpr int gap = 480; // 10 ms from key to key
constexpr int glissandoLength = 128 * gap + 4800;

/** Every key from 0 to 127 under the pedal, each let up 5 ms after it went down. */
std::vector<TimedEvent> glissando (int firstKey = 0, int keys = 128)
{
    std::vector<TimedEvent> events { { 0, pedal (true) } };
    for (int i = 0; i < keys; ++i)
    {
        events.push_back ({ i * gap + 1, noteOn (firstKey + i) });
        events.push_back ({ i * gap + 241, noteOff (firstKey + i) });
    }
    return events;
}

/** The glissando as it sounds when every note plays on: each key's note rendered alone, summed. */
juce::AudioBuffer<float> everyNoteAlone()
{
    juce::AudioBuffer<float> sum (2, glissandoLength);
    sum.clear();
    const auto all = glissando();
    for (size_t i = 1; i < all.size(); i += 2)
    {
        Instrument alone { notes() };
        alone.setting (Ids::polyphony, 256);
        const auto out = alone.play ({ all[0], all[i], all[i + 1] }, glissandoLength);
        for (int ch = 0; ch < 2; ++ch)
            sum.addFrom (ch, 0, out, ch, 0, glissandoLength);
    }
    return sum;
}

TEST (Polyphony, APedalledGlissandoOf128NotesLosesNoneWith256Voices)
{
    const auto reference = everyNoteAlone();
    const float loudest = peak (reference, 0, glissandoLength);

    struct Case
    {
        juce::var polyphony; // void: the default
        int sounding;        // note voices at the end
        bool losesNotes;
    };
    const Case cases[] = { { 256, 128, false }, { 64, 64, true }, { {}, 64, true } };

    for (const auto& c : cases)
    {
        Instrument inst { notes() };
        if (! c.polyphony.isVoid())
            inst.setting (Ids::polyphony, c.polyphony);
        const auto out = inst.play (glissando(), glissandoLength);

        const auto name = c.polyphony.toString();
        EXPECT_EQ (inspect::activeNoteVoices (inst.synth), c.sounding) << name;
        const float difference = maxDifference (out, reference);
        std::cout << "polyphony " << (name.isEmpty() ? "default" : name) << ": "
                  << inspect::activeNoteVoices (inst.synth)
                  << " notes sound at the end, largest difference from every note alone " << difference << " (loudest "
                  << loudest << ")\n";
        if (c.losesNotes)
            EXPECT_GT (difference, loudest * 0.05f) << name << ": stolen notes are missing";
        else
            EXPECT_LT (difference, loudest * 1.0e-5f) << name << ": every note plays on";
    }
}

TEST (Polyphony, RaisingItStealsNothingAndLoweringItLetsTheStealingOrderGo)
{
    Instrument inst { notes() };
    inst.play (glissando (0, 64), 64 * gap + 480);
    ASSERT_EQ (inspect::activeNoteVoices (inst.synth), 64);

    inst.setting (Ids::polyphony, 128);
    auto more = glissando (64, 64);
    more.erase (more.begin()); // the pedal is down already
    inst.play (more, 64 * gap + 480);
    EXPECT_EQ (inspect::activeNoteVoices (inst.synth), 128) << "raised: every new note found a voice of its own";

    // Lowered: what stealing would take goes, oldest first, sparing the lowest and highest notes.
    inst.setting (Ids::polyphony, 16);
    inst.play ({}, 960);
    EXPECT_EQ (inspect::activeNoteVoices (inst.synth), 16) << "the surplus faded out within 20 ms";
    for (const int kept : { 0, 127, 126, 113 })
        EXPECT_GE (inspect::voicePlayingNote (inst.synth, kept), 0) << kept;
    EXPECT_LT (inspect::voicePlayingNote (inst.synth, 1), 0);
    EXPECT_LT (inspect::voicePlayingNote (inst.synth, 112), 0);

    inst.play ({ { 0, noteOn (60) } }, 480);
    EXPECT_EQ (inspect::activeNoteVoices (inst.synth), 16) << "a new note now steals";
}

TEST (Polyphony, LoweringItWhileNotesSoundMakesNoClick)
{
    // Forty low notes ring under the pedal, so the music moves slowly from sample to sample; then
    // only 16 may sound. Cut, the 24 others would jump by their sum; faded, they slide away.
    // Four moments of change, as the notes' phases differ at each.
    for (const int moment : { 0, 101, 257, 389 })
    {
        Instrument inst { notes() };
        const int before = 40 * gap + 4800 + moment;
        const auto ringing = inst.play (glissando (21, 40), before);
        ASSERT_EQ (inspect::activeNoteVoices (inst.synth), 40);

        inst.setting (Ids::polyphony, 16);
        const auto after = inst.play ({}, 4800);
        EXPECT_EQ (inspect::activeNoteVoices (inst.synth), 16);

        // The last 0.1 s before the change and the 0.1 s after it, joined as they sound.
        juce::AudioBuffer<float> heard (2, 9600);
        for (int ch = 0; ch < 2; ++ch)
        {
            heard.copyFrom (ch, 0, ringing, ch, before - 4800, 4800);
            heard.copyFrom (ch, 4800, after, ch, 0, 4800);
        }

        const float music = largestStep (heard, 0, 0, 4800);
        const float change = largestStep (heard, 0, 4799, 4800 + 960);
        std::cout << "change at " << before << ": largest step " << change << " as 24 voices fade, " << music
                  << " in the music before\n";
        EXPECT_LE (change, music) << moment;
        EXPECT_GT (rms (after, 0, 2400, 2400), 0.0f) << "sixteen notes play on";
    }
}

TEST (Polyphony, ChangingItAllocatesNothingOnTheAudioThread)
{
    Instrument inst { notes() };
    inst.setting (Ids::polyphony, 256);
    inst.play (glissando (0, 128), 128 * gap);

    juce::AudioBuffer<float> block (2, 256);
    const auto renderCounted = [&] (const juce::MidiBuffer& midi)
    {
        block.clear();
        AllocationCounter counter;
        inst.synth.renderNextBlock (block, midi, 0, 256);
        EXPECT_EQ (counter.count(), 0u);
        EXPECT_EQ (counter.frees(), 0u);
    };

    inst.setting (Ids::polyphony, 16); // the tree is the message thread's; only the render is counted
    for (int i = 0; i < 4; ++i)
        renderCounted ({});
    EXPECT_EQ (inspect::activeNoteVoices (inst.synth), 16);

    inst.setting (Ids::polyphony, 200);
    juce::MidiBuffer chord;
    for (int n = 0; n < 100; ++n)
        chord.addEvent (noteOn (n), n);
    renderCounted (chord);
    EXPECT_EQ (inspect::activeNoteVoices (inst.synth), 116);
}
} // namespace
