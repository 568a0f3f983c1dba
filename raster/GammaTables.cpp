// Gamma encoding table and the table of gamma-correct means.
#include "raster/GammaTables.h"

#include <cmath>
#include <thread>
#include <vector>

float gammaValue = 2.2f;
std::uint8_t gammaTable[256];
std::uint8_t gammaAverageTable[256 * 256];

namespace {

// The single-precision value nearest 1/255.
constexpr float ByteToUnit = 1.0f / 255.0f;

std::uint8_t encode(double linear, float inverseGamma)
{
    return static_cast<std::uint8_t>(255.0 * std::pow(linear, static_cast<double>(inverseGamma)));
}

// Rows first to last of both tables.
void computeRows(int first, int last, const double (&linear)[256], float inverseGamma)
{
    for (int i = first; i <= last; ++i) {
        const double c = static_cast<double>(i) * static_cast<double>(ByteToUnit);
        gammaTable[i] = encode(c, inverseGamma);
        // The first operand is kept in single precision, as it always was.
        const double linearI = static_cast<float>(linear[i]);
        for (int j = 0; j < 256; ++j)
            gammaAverageTable[i * 256 + j] = encode((linearI + linear[j]) * 0.5, inverseGamma);
    }
}

}  // namespace

void initialiseGammaTables()
{
    gammaValue = 2.2f;
    const float inverseGamma = 1.0f / gammaValue;
    const double gamma = gammaValue;
    // The linear value of every byte, computed once rather than once per table row (the table
    // is built before the program starts, and pow dominates that time).
    double linear[256];
    for (int j = 0; j < 256; ++j)
        linear[j] = std::pow(static_cast<double>(j) * static_cast<double>(ByteToUnit), gamma);
    // 65536 pow calls are most of the start before the window: the rows are shared out among
    // the cores, each entry computed as on one.
    const unsigned cores = std::thread::hardware_concurrency();
    const int helpers = static_cast<int>(cores > 8 ? 7 : cores > 1 ? cores - 1 : 0);
    const int rowsEach = 256 / (helpers + 1);
    std::vector<std::thread> threads;
    for (int h = 0; h < helpers; ++h)
        threads.emplace_back(computeRows, h * rowsEach, (h + 1) * rowsEach - 1, std::cref(linear), inverseGamma);
    computeRows(helpers * rowsEach, 255, linear, inverseGamma);
    for (std::thread& thread : threads)
        thread.join();
}
