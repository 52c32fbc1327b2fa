/*
 * Carries values between a parameter and a tree property. Parameter changes and requested updates
 * both go through parameterChanged(), which writes the property and then runs the side effect. A
 * property change goes to the parameter instead, and the attachment's callback brings it back to
 * parameterChanged(), so a tree edit that alters the parameter runs the side effect too.
 */
#include "ValueParameterAttachment.h"

#include "model/FiniteNumber.h"

ValueParameterAttachment::ValueParameterAttachment (juce::RangedAudioParameter& p, juce::ValueTree& t,
                                                    const juce::Identifier& id, std::function<void (float)> effect)
    : parameter (p), tree (t), propertyID (id), onChange (std::move (effect))
{
    // No initial update is sent here, so the tree keeps its content until the parameter changes or
    // an update is requested.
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

    if (! isUsableNumber (value))
    {
        // A host (or a typed text) handed over something that is not a number: the parameter
        // goes back to the value the instrument holds; that change comes back here, usable.
        const auto held = tree.hasProperty (propertyID) ? (float) (double) tree[propertyID] : defaultValue();
        attachment->setValueAsCompleteGesture (usableOr (held, defaultValue()));
        return;
    }

    tree.setPropertyExcludingListener (this, propertyID, (double) value, nullptr);

    if (onChange)
        onChange (value);
}

void ValueParameterAttachment::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& changedProperty)
{
    // Tree listeners also hear about changes in child nodes, so a property of the same name
    // further down has to be filtered out.
    if (changedProperty != propertyID || changedTree != tree)
        return;

    const auto value = (double) tree[propertyID];

    if (! isUsableNumber (value))
    {
        tree.setPropertyExcludingListener (this, propertyID, (double) lastAcceptedValue(), nullptr);
        return;
    }

    attachment->setValueAsCompleteGesture ((float) value);
}

float ValueParameterAttachment::lastAcceptedValue() const
{
    // Limiting does not remove a NaN, because every ordered comparison with it is false;
    // usableOr() covers that case.
    const auto current = parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue()));
    return usableOr (current, defaultValue());
}

float ValueParameterAttachment::defaultValue() const
{
    return parameter.convertFrom0to1 (parameter.getDefaultValue());
}

void ValueParameterAttachment::handleAsyncUpdate()
{
    const auto& range = parameter.getNormalisableRange();
    // The value is read when the update runs, so several triggers in a row end in one write of the
    // latest value.
    const auto value = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
    parameterChanged (value);
}
