/*
 * Makes the plug-in's processor for the wrapper and an editor on request; the caller owns both.
 */
#include "Sampler1AudioProcessor.h"

#include "editor/Sampler1AudioProcessorEditor.h"

juce::AudioProcessorEditor* Sampler1AudioProcessor::createEditor()
{
    return new Sampler1AudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Sampler1AudioProcessor();
}
