// Evaluating a wave at a time: the six functions of period 1.
#include "resources/Wave.h"

#include <cmath>
#include <cstdint>

namespace {

const double pi = 3.14159265358979323846;

// A repeatable value in -1..1 for each whole step of x, blended linearly between steps.
double noise(double x)
{
    auto hash = [](std::int64_t n) {
        std::uint32_t h = std::uint32_t(n) * 2654435761u;
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        return double(h & 0xFFFF) / 32767.5 - 1.0;
    };
    double whole = std::floor(x);
    double fraction = x - whole;
    std::int64_t step = std::int64_t(whole);
    return hash(step) + (hash(step + 1) - hash(step)) * fraction;
}

// f of period 1 at the fraction x in [0, 1).
double periodic(Wave::Function function, double x)
{
    switch (function) {
    case Wave::SIN:
        return std::sin(2 * pi * x);
    case Wave::TRIANGLE:
        return x < 0.25 ? 4 * x : x < 0.75 ? 2 - 4 * x : 4 * x - 4;
    case Wave::SQUARE:
        return x < 0.5 ? 1 : -1;
    case Wave::SAWTOOTH:
        return x;
    case Wave::INVERSE_SAWTOOTH:
        return 1 - x;
    case Wave::NOISE:
        break;
    }
    return 0;
}

}  // namespace

double Wave::at(double seconds) const
{
    double x = double(phase) + seconds * double(frequency);
    if (!std::isfinite(x))
        return base;
    if (function == NOISE)
        return base + amplitude * noise(x);
    return base + amplitude * periodic(function, x - std::floor(x));
}
