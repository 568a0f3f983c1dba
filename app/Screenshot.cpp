// Screenshots through libpng's simplified writer.
#include "app/Screenshot.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdint>
#include <vector>

#include "app/LogFile.h"
#include "devices/Display.h"

namespace {

// Saves the frame a display last presented as a numbered PNG and logs the outcome. takeScreenshot
// picks a free name, makes it absolute and hands it to writeScreenshot, which keeps the display
// locked while writePng repacks the pixels and writes the file.
const int screenshotNumbers = 10000;

// lstat looks at the directory entry itself, so a symbolic link whose target is gone still counts
// as taken.
bool nameIsTaken(const std::string& name)
{
    struct stat status;
    return lstat(name.c_str(), &status) == 0;
}

// Falls back to the relative name when the current directory cannot be read or does not fit the
// buffer.
std::string absolute(const std::string& name)
{
    char directory[512];
    return getcwd(directory, sizeof directory) ? std::string(directory) + "/" + name : name;
}

}  // namespace

std::string nextScreenshotName()
{
    // Gaps are filled first: with 0000 and 0002 present, the result is 0001.
    for (int number = 0; number < screenshotNumbers; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "screenshot-%04d.png", number);
        if (!nameIsTaken(name))
            return name;
    }
    return "";
}

bool writePng(const std::string& path, const std::uint32_t* pixels, int width, int height, int pitch)
{
    // The 0xAARRGGBB words as blue, green, red bytes; the alpha byte is not part of the picture.
    std::vector<png_byte> bytes(std::size_t(width) * height * 3);
    png_byte* out = bytes.data();
    for (int y = 0; y < height; ++y) {
        // The pitch may exceed the width, so each source row is located afresh, while the output
        // rows are packed without padding. The word 0xFF102030 becomes the bytes 30 20 10.
        const std::uint32_t* row = pixels + std::size_t(y) * pitch;
        for (int x = 0; x < width; ++x) {
            *out++ = png_byte(row[x]);
            *out++ = png_byte(row[x] >> 8);
            *out++ = png_byte(row[x] >> 16);
        }
    }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_BGR;
    bool written = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), width * 3, nullptr) != 0;
    png_image_free(&image);
    return written;
}

bool writeScreenshot(Display& display, const std::string& path)
{
    // Unlocked, a display hands out no pixels (or, before its first lock, only its default word).
    bool wasLocked = display.pixels() != nullptr;
    display.lock();
    const std::uint32_t* frame = display.presentedPixels();
    // The frame is read as 32-bit words, so any other depth is refused before writePng sees it.
    bool written = frame && display.bitsPerPixel() == 32 &&
                   writePng(path, frame, display.width(), display.height(), display.pitch());
    // Only a lock taken here is released; one the caller already held stays.
    if (!wasLocked)
        display.unlock();
    return written;
}

void takeScreenshot(Display& display)
{
    std::string name = nextScreenshotName();
    if (name.empty()) {
        debugLog.write("Screenshot not written: screenshot-0000.png to screenshot-9999.png all exist\n");
        return;
    }
    std::string path = absolute(name);
    if (writeScreenshot(display, path))
        debugLog.write("Screenshot written: %s\n", path.c_str());
    else
        debugLog.write("Screenshot not written: %s\n", path.c_str());
}
