// Targa decoder: 8-bit colour-mapped, 16, 24 and 32 bits, uncompressed and
// run-length, into 32-bit pixels kept in the file's row order.
#pragma once

#include <cstddef>

#include "raster/ColorBuffer.h"

class File;

// Reads the whole file and decodes it. A file that is empty, ends before the
// pixels it announces, announces a side outside 1 to maxPictureSide or whose
// pixel array cannot be allocated logs "Fatal error"; an unsupported depth
// logs "Bitmap bit depth not supported: "; both end the process with code 0.
void readTarga(File& file, ColorBuffer& image);

// The same on bytes already in memory.
void decodeTarga(const unsigned char* data, std::size_t length, ColorBuffer& image);
