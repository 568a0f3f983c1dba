// Texture mip chain and the per-slot addressing constants.
#include "resources/Texture.h"

#include <cstddef>
#include <cstdlib>
#include <utility>

#include "raster/GammaTables.h"

namespace {

int log2Floor(int n)
{
    int log = 0;
    while ((n >> (log + 1)) != 0)
        ++log;
    return log;
}

// Low 16 bits of 1 << (k - 1), k being 16 minus log2 of a side; the shift
// count wraps as the processor's does.
std::int16_t halfStep(std::int64_t k) { return static_cast<std::int16_t>(1u << ((k - 1) & 31)); }

int slotOf(int width, int height)
{
    const int su = 16 - log2Floor(width);
    const int sv = 16 - log2Floor(height);
    return su > sv ? su : sv;
}

// One level from the one above it: each pixel is the mean of a 2 x 2 block,
// taken byte by byte as M(M(a, b), M(c, d)) with M the table of gamma-correct
// means. The pixels are walked as bytes (the processor is little-endian, so
// byte k of a pixel is its bits 8k to 8k + 7), which spares the shifts and masks.
void filterLevel(const std::uint32_t* source, int sourceWidth, std::uint32_t* destination, int width, int height)
{
    const std::uint8_t* const mean = gammaAverageTable;
    for (int y = 0; y < height; ++y) {
        const auto* lower = reinterpret_cast<const std::uint8_t*>(source +
                                                                  static_cast<std::size_t>(2 * y) * sourceWidth);
        const std::uint8_t* upper = lower + 4 * static_cast<std::size_t>(sourceWidth);
        auto* out = reinterpret_cast<std::uint8_t*>(destination + static_cast<std::size_t>(y) * width);
        for (int x = 0; x < 4 * width; x += 4) {
            const std::uint8_t* a = lower + 2 * x;  // b is the pixel after a, d the one after c
            const std::uint8_t* c = upper + 2 * x;
            for (int k = 0; k < 4; ++k) {
                const unsigned ab = mean[a[k] << 8 | a[k + 4]];
                const unsigned cd = mean[c[k] << 8 | c[k + 4]];
                out[x + k] = mean[ab << 8 | cd];
            }
        }
    }
}

// The rounded-up mean of each byte of two pixels, as PAVGB takes it.
std::uint32_t roundedMean(std::uint32_t a, std::uint32_t b) { return (a | b) - (((a ^ b) >> 1) & 0x7F7F7F7Fu); }

// The averaged copy of one level (see Texture::slotAveragedPixels).
void averageLevel(const std::uint32_t* level, int width, int height, std::uint32_t* averaged)
{
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = level + static_cast<std::size_t>(y) * width;
        const std::uint32_t* below = level + static_cast<std::size_t>((y + 1) & (height - 1)) * width;
        std::uint32_t* out = averaged + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const int right = (x + 1) & (width - 1);
            out[x] = roundedMean(roundedMean(below[x], below[right]), roundedMean(row[x], row[right]));
        }
    }
}

// The paired copy of one level (see Texture::slotPairedPixels).
void pairLevel(const std::uint32_t* level, int width, int height, std::uint32_t* paired)
{
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = level + static_cast<std::size_t>(y) * width;
        std::uint32_t* out = paired + 2 * static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            out[2 * x] = row[x];
            out[2 * x + 1] = row[(x + 1) & (width - 1)];
        }
    }
}

// The pixels of level 0 and every level below it, down to a side of 2.
std::size_t chainPixels(int width, int height)
{
    std::size_t total = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (; width / 2 >= 2 && height / 2 >= 2; width /= 2, height /= 2)
        total += static_cast<std::size_t>(width / 2) * static_cast<std::size_t>(height / 2);
    return total;
}

// The picture of one buffer for that of the other; the row lengths stay.
void swapPixels(ColorBuffer& a, ColorBuffer& b)
{
    std::swap(a.width, b.width);
    std::swap(a.height, b.height);
    std::swap(a.bitsPerPixel, b.bitsPerPixel);
    std::swap(a.pixels, b.pixels);
}

}  // namespace

Texture::Texture()
{
    resetMipSlots();
    deriveLevels(false);
}

Texture::Texture(const Bitmap& bitmap) : Bitmap(bitmap)
{
    resetMipSlots();
    deriveLevels(false);
}

Texture::Texture(const Bitmap& bitmap, WithoutCopies) : Bitmap(bitmap), copied_(false) { resetMipSlots(); }

void Texture::adopt(Bitmap& bitmap)
{
    adoptPixels(bitmap);
    resetMipSlots();
    deriveLevels(false);
}

void Texture::adoptWithMipChain(Bitmap& bitmap)
{
    adoptPixels(bitmap);
    buildMipChain();
}

void Texture::adoptPixels(Bitmap& bitmap)
{
    swapPixels(image_, bitmap.description());
    image_.pitch = image_.width;
    bitmap.description().pitch = bitmap.width();
}

void Texture::takeOver(Texture& other)
{
    swapPixels(image_, other.image_);
    std::swap(image_.pitch, other.image_.pitch);
    std::swap(slotPixels, other.slotPixels);
    std::swap(slotLog2Width, other.slotLog2Width);
    std::swap(slotLog2Height, other.slotLog2Height);
    std::swap(slotKu, other.slotKu);
    std::swap(slotKv, other.slotKv);
    std::swap(slotUMask, other.slotUMask);
    std::swap(slotVMask, other.slotVMask);
    std::swap(slotAveragedPixels, other.slotAveragedPixels);
    std::swap(averaged_, other.averaged_);
    std::swap(slotPairedPixels, other.slotPairedPixels);
    std::swap(paired_, other.paired_);
    std::swap(copied_, other.copied_);
}

void Texture::writeSlot(int slot, std::uint32_t* levelPixels, int levelWidth, int levelHeight)
{
    const std::int64_t lw = log2Floor(levelWidth);
    const std::int64_t lh = log2Floor(levelHeight);
    const std::int64_t ku = 16 - lw;
    const std::int64_t kv = 16 - lh;
    slotPixels[slot] = levelPixels;
    slotLog2Width[slot] = lw;
    slotLog2Height[slot] = lh;
    slotKu[slot] = ku;
    slotKv[slot] = kv;
    const std::int16_t u = halfStep(ku), v = halfStep(kv);
    const std::int16_t uMask[4] = {static_cast<std::int16_t>(-u), u, static_cast<std::int16_t>(-u), u};
    const std::int16_t vMask[4] = {static_cast<std::int16_t>(-v), static_cast<std::int16_t>(-v), v, v};
    for (int i = 0; i < 4; ++i) {
        slotUMask[slot][i] = uMask[i];
        slotVMask[slot][i] = vMask[i];
    }
}

void Texture::resetMipSlots()
{
    for (int slot = 0; slot < SlotCount; ++slot) {
        writeSlot(slot, pixels(), width(), height());
        slotAveragedPixels[slot] = averaged_.get();
        slotPairedPixels[slot] = paired_.get();
    }
}

void Texture::buildMipChain()
{
    const int w = width(), h = height();
    const std::size_t levelZero = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (levelZero == 0) {
        resetMipSlots();
        return;
    }
    void* enlarged = std::realloc(image_.pixels, chainPixels(w, h) * 4);
    if (enlarged == nullptr)
        throw 0;
    image_.pixels = enlarged;
    resetMipSlots();

    std::uint32_t* current = pixels();
    int currentWidth = w, currentHeight = h;
    while (currentWidth / 2 >= 2 && currentHeight / 2 >= 2) {
        const int nextWidth = currentWidth / 2, nextHeight = currentHeight / 2;
        std::uint32_t* next = current + static_cast<std::size_t>(currentWidth) * currentHeight;
        const int slot = slotOf(nextWidth, nextHeight);
        if (slot >= 0 && slot < SlotCount)
            writeSlot(slot, next, nextWidth, nextHeight);
        filterLevel(current, currentWidth, next, nextWidth, nextHeight);
        current = next;
        currentWidth = nextWidth;
        currentHeight = nextHeight;
    }
    deriveLevels(true);
}

// The averaged and paired copies of level 0 or of every level, each at the
// level's place in a buffer laid out as the chain; the slots point into them.
void Texture::deriveLevels(bool wholeChain)
{
    if (!copied_)
        return;
    const std::size_t chain =
        wholeChain ? chainPixels(width(), height()) : static_cast<std::size_t>(width()) * height();
    // Every element is written below.
    averaged_.reset(new std::uint32_t[chain]);
    paired_.reset(new std::uint32_t[2 * chain]);
    const std::uint32_t* level = pixels();
    std::size_t offset = 0;
    for (int w = width(), h = height(); offset < chain; w /= 2, h /= 2) {
        averageLevel(level + offset, w, h, averaged_.get() + offset);
        pairLevel(level + offset, w, h, paired_.get() + 2 * offset);
        offset += static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    }
    for (int slot = 0; slot < SlotCount; ++slot) {
        const std::size_t levelOffset = static_cast<std::size_t>(slotPixels[slot] - pixels());
        slotAveragedPixels[slot] = averaged_.get() + levelOffset;
        slotPairedPixels[slot] = paired_.get() + 2 * levelOffset;
    }
}
