#pragma once

#include "CachedStorage.h"
#include "FiniteNumber.h"
#include "JuceHeaders.h"

#include <functional>

/** A typed copy of one tree property, passed through a constrainer whenever it is read or
    written. A value that is no usable number reads as the default before the constrainer sees
    it, as in AtomicCachedValue. Constrainers must be idempotent: a write calls them twice (once
    directly, once through the property-change callback). The tree is never corrected behind the
    writer's back: an out-of-range property reads constrained but stays as it is until the next
    setValue. */
template <typename T>
class ConstrainedCachedValue : public juce::ValueTree::Listener
{
public:
    using Constrainer = std::function<T (T)>;

    ConstrainedCachedValue (
        juce::ValueTree tree, const juce::Identifier& property, juce::UndoManager* um, const T& defaultToUse = T(),
        Constrainer f = [] (T v) { return v; })
        : constrainer (std::move (f)),
          targetTree (std::move (tree)),
          targetProperty (property),
          undoManager (um),
          defaultValue (defaultToUse),
          cachedValue (readProperty())
    {
        targetTree.addListener (this);
    }

    /** Bound to a number described with its property, default and constrainer (a MappingNumbers
        property): read as the instrument reads it from the start, with nothing written. */
    template <typename Number, typename = decltype (std::declval<Number>().property())>
    ConstrainedCachedValue (juce::ValueTree tree, const Number& number)
        : ConstrainedCachedValue (std::move (tree), number.property(), nullptr, number.template fallbackAs<T>(),
                                  number.template constrainer<T>())
    {
    }

    ~ConstrainedCachedValue() override { targetTree.removeListener (this); }

    T get() const noexcept (std::is_trivially_copyable_v<T>) { return cachedValue.load(); }
    operator T() const noexcept (std::is_trivially_copyable_v<T>) { return get(); }

    void setValue (const T& value, juce::UndoManager* um)
    {
        const T v = constrain (value);

        if (v == cachedValue.load() && ! isUsingDefault())
            return;

        cachedValue.store (v);
        targetTree.setProperty (targetProperty, juce::VariantConverter<T>::toVar (v), um);
    }

    /** Replaces the copy (constrained) without touching the tree: for a thread that does not own
        the tree. The owner writes the property later with setValue (get()). */
    void setCachedValueOnly (const T& value) { cachedValue.store (constrain (value)); }

    /** Replaces the default (constrained); the cached copy is not refreshed. */
    void setDefault (const T& value) { defaultValue = constrain (value); }

    /** Installs a new constrainer and writes the current value through it. */
    void setConstrainer (Constrainer f)
    {
        constrainer = std::move (f);

        if (targetTree.isValid())
            setValue (constrain (cachedValue.load()), undoManager);
    }

    bool isUsingDefault() const { return ! targetTree.isValid() || ! targetTree.hasProperty (targetProperty); }

    T getDefault() const { return defaultValue; }
    juce::ValueTree& getValueTree() noexcept { return targetTree; }
    const juce::Identifier& getPropertyID() const noexcept { return targetProperty; }

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& changedProperty) override
    {
        if (changedTree == targetTree && changedProperty == targetProperty)
            cachedValue.store (readProperty());
    }

private:
    T constrain (const T& value) const { return constrainer (usableOr (value, defaultValue)); }

    T readProperty() const
    {
        if (targetTree.isValid())
            if (const auto* property = targetTree.getPropertyPointer (targetProperty))
                return constrain (juce::VariantConverter<T>::fromVar (*property));

        return defaultValue;
    }

    Constrainer constrainer;
    juce::ValueTree targetTree;
    juce::Identifier targetProperty;
    juce::UndoManager* undoManager = nullptr;
    T defaultValue;
    CachedStorage<T> cachedValue;

    JUCE_DECLARE_NON_COPYABLE (ConstrainedCachedValue)
};
