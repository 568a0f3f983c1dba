// JPEG decoding through libjpeg from a memory buffer, silently.
#include "resources/JpegReader.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <jerror.h>
#include <jpeglib.h>

#include "resources/File.h"

namespace {

// Decodes a JPEG held in memory into 32-bit pixels, bottom row first. readJpeg loads the file and
// hands the bytes to decodeJpeg, which installs its own error handlers, attaches a MemorySource
// and pulls one scanline at a time. The library calls back into fillInputBuffer and skipInputData
// whenever it needs more bytes. A fatal error, including one raised inside those callbacks, jumps
// back to the setjmp in decodeJpeg, so the handlers and the jump target must be in place before
// the decoder is created.
constexpr std::size_t ChunkSize = 4096;

struct ErrorManager {
    // Must stay the first member: the library knows only this part, and escapeToReader casts its
    // address back to the whole ErrorManager.
    jpeg_error_mgr standard;
    std::jmp_buf escape;
};

// libjpeg relies on error_exit not returning. The jump lands in decodeJpeg, which destroys the
// decoder and returns false.
[[noreturn]] void escapeToReader(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

void ignoreMessage(j_common_ptr) {}
void ignoreLevelledMessage(j_common_ptr, int) {}

// Serves the buffer in chunks and ends like the library's file source: an
// empty input is fatal, a premature end a warning plus an end-of-image marker.
struct MemorySource {
    // First member for the same reason as in ErrorManager: info->src is cast back to MemorySource.
    jpeg_source_mgr manager;
    const JOCTET* data;
    std::size_t length;
    std::size_t position;
};

const JOCTET EndOfImage[2] = {0xFF, JPEG_EOI};

void initialiseSource(j_decompress_ptr) {}
void terminateSource(j_decompress_ptr) {}

// Called when bytes_in_buffer has run out. A 10000 byte input is served as 4096, 4096 and 1808
// bytes; later calls each supply the two marker bytes, so a truncated picture still comes to an
// end. TRUE tells the library that data is ready and it need not suspend.
boolean fillInputBuffer(j_decompress_ptr info)
{
    MemorySource* source = reinterpret_cast<MemorySource*>(info->src);
    if (source->position >= source->length) {
        // Position 0 here means a length of 0. ERREXIT does not return, so the warning below is
        // for inputs that have delivered something.
        if (source->position == 0)
            ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        source->manager.next_input_byte = EndOfImage;
        source->manager.bytes_in_buffer = 2;
        return TRUE;
    }
    std::size_t chunk = source->length - source->position;
    if (chunk > ChunkSize)
        chunk = ChunkSize;
    source->manager.next_input_byte = source->data + source->position;
    source->manager.bytes_in_buffer = chunk;
    source->position += chunk;
    return TRUE;
}

void skipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* manager = info->src;
    // With 1000 bytes left, a skip of 5000 uses those up, refills with 4096 and steps over 4000,
    // leaving 96. Past the end each refill gives two marker bytes, so the loop still finishes.
    while (static_cast<std::size_t>(count) > manager->bytes_in_buffer) {
        count -= static_cast<long>(manager->bytes_in_buffer);
        fillInputBuffer(info);
    }
    manager->next_input_byte += count;
    manager->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void attachSource(jpeg_decompress_struct& info, MemorySource& source, const unsigned char* data, std::size_t length)
{
    source.manager.init_source = initialiseSource;
    source.manager.fill_input_buffer = fillInputBuffer;
    source.manager.skip_input_data = skipInputData;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = terminateSource;
    source.manager.next_input_byte = nullptr;
    // No bytes on offer makes the library's first read call fillInputBuffer.
    source.manager.bytes_in_buffer = 0;
    source.data = data;
    // Null data counts as empty whatever length says, and then fails as empty input.
    source.length = data == nullptr ? 0 : length;
    source.position = 0;
    info.src = &source.manager;
}

void storeGreyRow(const JSAMPLE* samples, JDIMENSION width, std::uint32_t* row)
{
    for (JDIMENSION x = 0; x < width; ++x) {
        const std::uint32_t g = samples[x];
        // The grey value is repeated in all three colours under an opaque alpha: 0x40 becomes
        // 0xFF404040.
        row[x] = g | g << 8 | g << 16 | 0xFF000000u;
    }
}

}  // namespace

// No object with a destructor lives in this function: the error exit leaves
// it with longjmp.
bool decodeJpeg(const unsigned char* data, std::size_t length, ColorBuffer& image)
{
    jpeg_decompress_struct info;
    ErrorManager errors;
    MemorySource source;
    // Set before jpeg_create_decompress, which can already report an error through it.
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = escapeToReader;
    errors.standard.output_message = ignoreMessage;
    errors.standard.emit_message = ignoreLevelledMessage;
    if (setjmp(errors.escape) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }

    jpeg_create_decompress(&info);
    // Has to follow the creation, which clears the structure and would wipe the source pointer.
    attachSource(info, source, data, length);
    jpeg_read_header(&info, TRUE);
    // Colour comes out as the pixels are stored (blue, green, red, opaque alpha), straight into
    // the picture's rows; grey goes through a row of samples.
    if (info.out_color_space == JCS_RGB)
        info.out_color_space = JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&info);
    const bool grey = info.out_color_space == JCS_GRAYSCALE;
    // Layouts the library does not turn into RGB by default, such as CMYK, end here.
    if (!grey && (info.out_color_space != JCS_EXT_BGRA || info.output_components != 4)) {
        jpeg_destroy_decompress(&info);
        return false;
    }

    // The sides are refused before the decoder allocates anything for the picture
    // (a frame announces at most 65535 a side).
    if (!allocatePicture(image, static_cast<int>(info.output_width), static_cast<int>(info.output_height))) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    image.bitsPerPixel = 24;
    std::uint32_t* pixels = static_cast<std::uint32_t*>(image.pixels);

    // The row belongs to the decoder's image pool, so the library frees it, on the error exit as
    // well.
    JSAMPARRAY greyRow = grey ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                          info.output_width, 1)
                              : nullptr;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        // The target is worked out before the read, which advances output_scanline. In a picture
        // 480 high, scanline 0 goes to row 479 and scanline 479 to row 0.
        std::uint32_t* row = pixels + static_cast<std::size_t>(info.output_height - 1 - info.output_scanline) *
                                          info.output_width;
        if (grey) {
            jpeg_read_scanlines(&info, greyRow, 1);
            storeGreyRow(greyRow[0], info.output_width, row);
        } else {
            JSAMPROW destination = reinterpret_cast<JSAMPROW>(row);
            jpeg_read_scanlines(&info, &destination, 1);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool readJpeg(File& file, ColorBuffer& image)
{
    const long size = file.size();
    long length = 0;
    std::unique_ptr<char[]> data = file.readAll(&length);
    // An empty file also gives null data but goes on, so that the decoder itself rejects it. An
    // unknown size (-1) or a short read stops here.
    if (size != 0 && data == nullptr)
        return false;
    return decodeJpeg(reinterpret_cast<const unsigned char*>(data.get()), static_cast<std::size_t>(length), image);
}
