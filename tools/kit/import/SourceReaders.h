#pragma once

#include "SourceInstrument.h"

/** Reading the instruments people already have: SoundFont 2, GigaSampler and DLS, SFZ, and
    folders of recordings named by note and velocity. */
namespace kit::import
{
struct ImportOptions
{
    juce::String preset;  // SoundFont 2: "BANK:PROGRAM" or a preset name; Decent Sampler: a preset's
                          // name or path; empty takes the first
    int instrument = -1;  // GigaSampler and DLS: instrument index; -1 takes the first
    juce::String pattern; // folders: file name pattern, see readFolder
    bool force = false;   // an existing set of the same name is replaced

    /** How the set's level follows the velocity: as the source's format and the source say
        (`asSource`), in proportion to it as the instrument plays (`linear`, 20·log10(v/127) dB), or
        by the square law SoundFont, SFZ and DLS players use by default (`soundfont`,
        40·log10(v/127) dB). */
    enum class Velocity
    {
        asSource,
        linear,
        soundfont
    };
    Velocity velocity = Velocity::asSource;
};

bool readSf2 (const juce::File& file, const ImportOptions& options, SourceInstrument& out, juce::String& error,
              const ProgressCallback& progress = {});
bool listSf2 (const juce::File& file, juce::StringArray& lines, juce::String& error);

bool readGig (const juce::File& file, const ImportOptions& options, SourceInstrument& out, juce::String& error,
              const ProgressCallback& progress = {});
bool listGig (const juce::File& file, juce::StringArray& lines, juce::String& error);

bool readSfz (const juce::File& file, SourceInstrument& out, juce::String& error,
              const ProgressCallback& progress = {});

bool readFolder (const juce::File& folder, const ImportOptions& options, SourceInstrument& out, juce::String& error,
                 const ProgressCallback& progress = {});

/** Decent Sampler: a preset (.dspreset), a library (.dslibrary, a zip archive) or a bundle
    (.dsbundle, a folder); `options.preset` names the preset of a library or bundle. */
bool readDecentSampler (const juce::File& source, const ImportOptions& options, SourceInstrument& out,
                        juce::String& error, const ProgressCallback& progress = {});
bool listDecentSampler (const juce::File& source, juce::StringArray& lines, juce::String& error);
bool isDecentSamplerFolder (const juce::File& folder);

/** Picks the reader by the source's kind, known by its content (see sourceKindOf). */
bool readSource (const juce::File& source, const ImportOptions& options, SourceInstrument& out, juce::String& error,
                 const ProgressCallback& progress = {});
bool listSource (const juce::File& source, juce::StringArray& lines, juce::String& error);
} // namespace kit::import
