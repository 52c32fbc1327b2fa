/*
 * Fills a window of fixed size with one panel and lends that window its own look for as long as it
 * lives.
 */
#include "Sampler1AudioProcessorEditor.h"

#include "core/InstrumentProcessor.h"

Sampler1AudioProcessorEditor::Sampler1AudioProcessorEditor (InstrumentProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), panel (p, *this)
{
    setResizable (false, false);
    addAndMakeVisible (panel);
    setSize (juce::jmax (500, getWidth()), 430);
    setLookAndFeel (&lookAndFeel);
}

Sampler1AudioProcessorEditor::~Sampler1AudioProcessorEditor()
{
    // lookAndFeel is a member and is destroyed before the base component, so the window must let
    // go of it first.
    setLookAndFeel (nullptr);
}

void Sampler1AudioProcessorEditor::resized()
{
    panel.setBounds (0, 0, getWidth(), getHeight());
}
