// Test helper: Targa files written byte by byte and JPEG pictures encoded
// with libjpeg, built in memory.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

using Bytes = std::vector<unsigned char>;

// An 18-byte Targa header followed by the given data.
inline Bytes targa(unsigned char type, int width, int height, unsigned char depth, const Bytes& data)
{
    Bytes bytes(18, 0);
    bytes[2] = type;
    bytes[12] = static_cast<unsigned char>(width & 0xFF);
    bytes[13] = static_cast<unsigned char>((width >> 8) & 0xFF);
    bytes[14] = static_cast<unsigned char>(height & 0xFF);
    bytes[15] = static_cast<unsigned char>((height >> 8) & 0xFF);
    bytes[16] = depth;
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A colour map of 256 entries whose entry i is (i, 255 - i, i / 2).
inline Bytes rampColourMap()
{
    Bytes map;
    for (int i = 0; i < 256; ++i) {
        map.push_back(static_cast<unsigned char>(i));
        map.push_back(static_cast<unsigned char>(255 - i));
        map.push_back(static_cast<unsigned char>(i / 2));
    }
    return map;
}

// Encodes rows given top row first; components 3 takes R, G, B samples,
// 1 grey samples, 4 CMYK samples.
inline Bytes encodeJpeg(int width, int height, int components, const Bytes& samples, int quality = 95)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* output = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &output, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 3 ? JCS_RGB : components == 1 ? JCS_GRAYSCALE : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + info.next_scanline * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(output, output + size);
    std::free(output);
    return bytes;
}

// Overwrites the frame size in the first start-of-frame marker.
inline Bytes withFrameSize(Bytes file, int width, int height)
{
    for (std::size_t i = 0; i + 8 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            file[i + 5] = static_cast<unsigned char>(height >> 8);
            file[i + 6] = static_cast<unsigned char>(height & 0xFF);
            file[i + 7] = static_cast<unsigned char>(width >> 8);
            file[i + 8] = static_cast<unsigned char>(width & 0xFF);
            break;
        }
    }
    return file;
}
