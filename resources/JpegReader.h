// JPEG decoder (through libjpeg) into 32-bit pixels stored bottom row first.
#pragma once

#include <cstddef>

#include "raster/ColorBuffer.h"

class File;

// Reads the whole file and decodes it; false when the file cannot be read
// completely, the decoder rejects the data, a side lies outside 1 to
// maxPictureSide or the colour layout is neither three components nor
// greyscale. Nothing is printed.
bool readJpeg(File& file, ColorBuffer& image);

// The same on bytes already in memory.
bool decodeJpeg(const unsigned char* data, std::size_t length, ColorBuffer& image);
