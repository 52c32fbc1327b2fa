#pragma once

#include <atomic>
#include <type_traits>

/** The copy a cached value keeps. Scalar copies are relaxed atomics: the message or loader
    thread replaces them while the audio thread reads them, and each is a single store.
    Other types (text) are plain values, read only off the audio thread. */
template <typename T, bool isAtomic = std::is_trivially_copyable_v<T>>
class CachedStorage
{
public:
    explicit CachedStorage (const T& initial = T()) : value (initial) {}
    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (const T& v) noexcept { value.store (v, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};

template <typename T>
class CachedStorage<T, false>
{
public:
    explicit CachedStorage (const T& initial = T()) : value (initial) {}
    T load() const { return value; }
    void store (const T& v) { value = v; }

private:
    T value;
};
