#pragma once

#include <string>
#include <string_view>
#include <vector>

/** Scala's scale (.scl) and keyboard mapping (.kbm) files, read as the untrusted text they are:
    bounded in size and lines, every number checked, and a message a user can act on for
    anything that is not one. */
namespace Scala
{
constexpr size_t maxBytes = 64 * 1024;
constexpr int maxLines = 4096;
constexpr int maxDegrees = 1024;
constexpr double maxCents = 12000.0; // ten octaves either way: wider is no musical scale

struct Scale
{
    std::string description;
    std::vector<double> cents; // degrees 1..n above 1/1; the last is the period

    /** Cents of any degree, the scale repeating at its period; degree 0 is 1/1. */
    double centsOf (long degree) const noexcept;
};

struct Mapping
{
    int mapSize = 0;                 // 0: keys follow the degrees one by one
    int firstKey = 0, lastKey = 127; // keys outside play nothing
    int middleKey = 60;              // the key of degree 0
    int referenceKey = 69;           // the key tuned to `frequency`
    double frequency = 440.0;
    int octaveDegree = 0;     // the degree one repeat of the map spans; 0: the scale's size
    std::vector<int> degrees; // mapSize entries, -1 for a key left out

    /** The mapping a scale without a .kbm gets: 1/1 on middle C, at its equal-tempered pitch. */
    static Mapping standard();
};

template <typename T>
struct Read
{
    T value {};
    std::string error; // empty when it read

    bool ok() const noexcept { return error.empty(); }
};

Read<Scale> readScale (std::string_view text);
Read<Mapping> readMapping (std::string_view text);
} // namespace Scala
