// Process-wide gamma tables: the encoding table and the 256 x 256 table of
// gamma-correct means of two encoded values.
#pragma once

#include <cstdint>

extern float gammaValue;                           // 2.2
extern std::uint8_t gammaTable[256];               // 255 * (i / 255)^(1 / gamma)
extern std::uint8_t gammaAverageTable[256 * 256];  // entry i * 256 + j: mean of i and j in linear light

// Computes both tables with gamma 2.2; calling it again recomputes the same.
void initialiseGammaTables();
