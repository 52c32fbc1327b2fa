#include "ValueParameterAttachment.h"

ValueParameterAttachment::ValueParameterAttachment (juce::RangedAudioParameter& p, juce::ValueTree& t,
                                                    const juce::Identifier& id, std::function<void (float)> effect)
    : parameter (p), tree (t), propertyID (id), onChange (std::move (effect))
{
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float v) { parameterChanged (v); }, nullptr);
    tree.addListener (this);
}

ValueParameterAttachment::~ValueParameterAttachment()
{
    tree.removeListener (this);
    cancelPendingUpdate();
}

void ValueParameterAttachment::parameterChanged (float value)
{
    if (! tree.isValid())
        return;

    tree.setPropertyExcludingListener (this, propertyID, (double) value, nullptr);

    if (onChange)
        onChange (value);
}

void ValueParameterAttachment::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& changedProperty)
{
    if (changedProperty != propertyID || changedTree != tree)
        return;

    const auto value = (double) tree[propertyID];
    attachment->setValueAsCompleteGesture (std::isfinite (value) ? (float) value : 0.0f);
}

void ValueParameterAttachment::handleAsyncUpdate()
{
    const auto& range = parameter.getNormalisableRange();
    const auto value = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
    parameterChanged (value);
}
