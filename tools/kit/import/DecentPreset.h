#pragma once

#include "SourceInstrument.h"

#include <set>

/** Decent Sampler's preset text (.dspreset): <DecentSampler> holding <groups> of <group>s of
    <sample>s, read into what each sample plays. A sample attribute set on <groups> or <group> is
    every inner sample's unless it sets its own; volume is a gain at each of the three levels, and a
    group's groupTuning is added to its samples' tuning. */
namespace kit::import::decent
{
enum class Trigger
{
    attack,
    release,
    first, // only while no other key is held: played as attack
    legato // only while another key is held: not played
};

struct Sample
{
    juce::String path;         // as the preset writes it, relative to the preset's folder
    Region region;             // all but the recording; end -1 for the recording's end, loop frames as
                               // written (loopEnd exclusive), start and ends not yet held to the recording
    bool loopFromFile = false; // loop enabled without frames: the file's own markers, or all of it
    double pan = 0.0;          // -1..1
    bool keyTracked = true;    // false: every key of its range plays the recording at its own pitch
    Trigger trigger = Trigger::attack;
};

struct Preset
{
    std::vector<Sample> samples;    // the enabled ones, in the preset's order
    std::set<juce::String> ignored; // what the instrument has no counterpart for, each named once
};

/** Largest preset text read: presets are a few hundred kilobytes at most. */
constexpr size_t maxPresetBytes = 8 * 1024 * 1024;

/** Reads the text (UTF-8); false with the reason when it is no preset. The player reads presets
    leniently, and presets depend on it: a closing tag closes the open element whatever it names,
    an undefined entity is text. Such text is put right before the strict reader sees it. */
bool parsePreset (const char* text, size_t size, Preset& out, juce::String& error);

/** Whether text that begins so is a preset: its document element is <DecentSampler>. */
bool looksLikePreset (const char* head, size_t size);
} // namespace kit::import::decent
