#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** Binds one parameter to the property of the same name on a tree, both ways, without echo:
    parameter changes are written with this listener excluded, tree changes reach the parameter
    as one complete gesture. An optional side effect runs after each parameter-to-tree write.
    A value that is not finite is refused from either side: the other side's value stands.
    Message thread: the framework's attachment delivers parameter changes there from any thread. */
class ValueParameterAttachment : private juce::ValueTree::Listener, private juce::AsyncUpdater
{
public:
    ValueParameterAttachment (juce::RangedAudioParameter& parameter, juce::ValueTree& tree,
                              const juce::Identifier& propertyID, std::function<void (float)> onChange);
    ~ValueParameterAttachment() override;

    /** Writes the parameter's current value into the tree (and runs the side effect) on the
        message thread, soon. */
    void triggerUpdate() { triggerAsyncUpdate(); }

    /** Writes the parameter's current value into the tree and runs the side effect now,
        replacing any pending update. */
    void applyNow()
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }

    juce::RangedAudioParameter& parameter;
    juce::ValueTree& tree;
    const juce::Identifier propertyID;

private:
    void parameterChanged (float value);
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& changedProperty) override;
    void handleAsyncUpdate() override;
    float lastAcceptedValue() const;
    float defaultValue() const;

    std::function<void (float)> onChange;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (ValueParameterAttachment)
};
