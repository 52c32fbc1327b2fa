#pragma once

#include "CachedStorage.h"
#include "FiniteNumber.h"
#include "JuceHeaders.h"

/** The framework's cached tree property, with its copy held in a relaxed atomic so that the
    audio thread may read it while the message thread changes the property. Same contract as
    juce::CachedValue: refreshed on every change of the property, the default while the
    property is absent, and setValue writes when the value differs or the property is absent.
    A property that holds no usable number reads as the default too, so the audio thread never
    sees one. */
template <typename T>
class AtomicCachedValue : private juce::ValueTree::Listener
{
    static_assert (std::is_trivially_copyable_v<T>, "audio-thread copies must be scalar");

public:
    AtomicCachedValue() = default;

    AtomicCachedValue (juce::ValueTree& tree, const juce::Identifier& property, juce::UndoManager* um,
                       const T& defaultToUse = T())
    {
        referTo (tree, property, um, defaultToUse);
    }

    ~AtomicCachedValue() override { targetTree.removeListener (this); }

    void referTo (juce::ValueTree& tree, const juce::Identifier& property, juce::UndoManager* um,
                  const T& defaultToUse = T())
    {
        targetTree.removeListener (this);
        targetTree = tree;
        targetProperty = property;
        undoManager = um;
        defaultValue = defaultToUse;
        cachedValue.store (readProperty());
        targetTree.addListener (this);
    }

    T get() const noexcept { return cachedValue.load(); }
    operator T() const noexcept { return get(); }

    AtomicCachedValue& operator= (const T& newValue)
    {
        setValue (newValue, undoManager);
        return *this;
    }

    void setValue (const T& newValue, juce::UndoManager* um)
    {
        if (! (get() == newValue) || isUsingDefault())
        {
            cachedValue.store (newValue);
            targetTree.setProperty (targetProperty, juce::VariantConverter<T>::toVar (newValue), um);
        }
    }

    /** Replaces the copy without touching the tree. For owners whose node is display-only and
        must not be written from the audio thread. */
    void setCachedValueOnly (const T& newValue) noexcept { cachedValue.store (newValue); }

    bool isUsingDefault() const { return ! targetTree.hasProperty (targetProperty); }
    T getDefault() const { return defaultValue; }
    void forceUpdateOfCachedValue() { cachedValue.store (readProperty()); }

    juce::ValueTree& getValueTree() noexcept { return targetTree; }
    const juce::Identifier& getPropertyID() const noexcept { return targetProperty; }

private:
    T readProperty() const
    {
        if (const auto* property = targetTree.getPropertyPointer (targetProperty))
            return usableOr (juce::VariantConverter<T>::fromVar (*property), defaultValue);

        return defaultValue;
    }

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& changedProperty) override
    {
        if (changedProperty == targetProperty && targetTree == changedTree)
            forceUpdateOfCachedValue();
    }

    void valueTreeRedirected (juce::ValueTree& tree) override
    {
        if (tree == targetTree)
            forceUpdateOfCachedValue();
    }

    juce::ValueTree targetTree;
    juce::Identifier targetProperty;
    juce::UndoManager* undoManager = nullptr;
    T defaultValue {};
    CachedStorage<T> cachedValue;

    JUCE_DECLARE_NON_COPYABLE (AtomicCachedValue)
};
