#pragma once

#include "CachedStorage.h"
#include "FiniteNumber.h"
#include "JuceHeaders.h"
#include "ValueConverters.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

/** A typed copy of one tree property, refreshed on every change of the property, which the
    audio thread may read while the message thread changes the property (a scalar copy is a
    relaxed atomic: see CachedStorage). As juce::CachedValue: the default while the property is
    absent, and setValue writes when the value differs or the property is absent. A value that is
    no usable number reads (and writes) as the default, so the audio thread never sees one.

    An optional constrainer sees every value read or written after that. Constrainers must be
    idempotent: a write calls them twice (once directly, once through the property-change
    callback). The tree is never corrected behind the writer's back: an out-of-range property
    reads constrained but stays as it is until the next setValue. */
template <typename T>
class ConstrainedCachedValue : public juce::ValueTree::Listener
{
public:
    using Constrainer = std::function<T (T)>;

    ConstrainedCachedValue() = default;

    ConstrainedCachedValue (juce::ValueTree tree, const juce::Identifier& property, juce::UndoManager* um,
                            const T& defaultToUse = T(), Constrainer f = {})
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

    /** Binds to another property (keeping the constrainer) and reads it. */
    void referTo (juce::ValueTree tree, const juce::Identifier& property, juce::UndoManager* um,
                  const T& defaultToUse = T())
    {
        targetTree.removeListener (this);
        targetTree = std::move (tree);
        targetProperty = property;
        undoManager = um;
        defaultValue = defaultToUse;
        storeCached (readProperty());
        targetTree.addListener (this);
    }

    T get() const noexcept (std::is_trivially_copyable_v<T>) { return cachedValue.load(); }
    operator T() const noexcept (std::is_trivially_copyable_v<T>) { return get(); }

    ConstrainedCachedValue& operator= (const T& value)
    {
        setValue (value, undoManager);
        return *this;
    }

    void setValue (const T& value, juce::UndoManager* um)
    {
        const T v = constrain (value);

        if (v == cachedValue.load() && ! isUsingDefault())
            return;

        storeCached (v);
        targetTree.setProperty (targetProperty, juce::VariantConverter<T>::toVar (v), um);
    }

    /** Replaces the copy (constrained) without touching the tree: for a thread that does not own
        the tree, or a node that is display-only. The owner may write the property later with
        setValue (get()). */
    void setCachedValueOnly (const T& value) { storeCached (constrain (value)); }

    /** Counts every change of the copy in `counter`, after the copy changed: one number an
        owner gives for several values, which a reader on another thread checks instead of each
        (seeing it move, it sees the values that moved it). The counter outlives the value. */
    void countChangesIn (std::atomic<std::uint32_t>& counter) noexcept { changes = &counter; }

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
    void forceUpdateOfCachedValue() { storeCached (readProperty()); }

    T getDefault() const { return defaultValue; }
    juce::ValueTree& getValueTree() noexcept { return targetTree; }
    const juce::Identifier& getPropertyID() const noexcept { return targetProperty; }

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& changedProperty) override
    {
        if (changedTree == targetTree && changedProperty == targetProperty)
            forceUpdateOfCachedValue();
    }

    void valueTreeRedirected (juce::ValueTree& tree) override
    {
        if (tree == targetTree)
            forceUpdateOfCachedValue();
    }

private:
    void storeCached (const T& v)
    {
        cachedValue.store (v);
        if (changes != nullptr)
            changes->fetch_add (1, std::memory_order_release);
    }

    T constrain (const T& value) const
    {
        const T usable = usableOr (value, defaultValue);
        return constrainer ? constrainer (usable) : usable;
    }

    T readProperty() const
    {
        if (targetTree.isValid())
            if (const auto* property = targetTree.getPropertyPointer (targetProperty))
                return constrain (fromVar (*property));

        return defaultValue;
    }

    /** A number read into an int, an int code or a float is limited to what the type holds
        before it becomes one (the plain conversion is undefined beyond it), and one that is not
        finite is the default. Text and numbers within reach convert as they always have. */
    T fromVar (const juce::var& v) const
    {
        if constexpr (std::is_same_v<T, int> || std::is_floating_point_v<T> || isIntCode)
        {
            if (v.isDouble() || v.isInt64())
            {
                const auto number = (double) v;
                if (! std::isfinite (number))
                    return defaultValue;

                if constexpr (std::is_floating_point_v<T>)
                    return (T) juce::jlimit ((double) std::numeric_limits<T>::lowest(),
                                             (double) std::numeric_limits<T>::max(), number);
                else
                    return juce::VariantConverter<T>::fromVar (
                        (int) juce::jlimit (-2147483648.0, 2147483647.0, number));
            }
        }

        return juce::VariantConverter<T>::fromVar (v);
    }

    static constexpr bool isIntCode = std::is_base_of_v<IntCodeConverter<T>, juce::VariantConverter<T>>;

    Constrainer constrainer;
    juce::ValueTree targetTree;
    juce::Identifier targetProperty;
    juce::UndoManager* undoManager = nullptr;
    T defaultValue {};
    CachedStorage<T> cachedValue;
    std::atomic<std::uint32_t>* changes = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ConstrainedCachedValue)
};
