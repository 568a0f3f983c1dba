// A power-of-two Bitmap with its mip chain and the sixteen addressing slots
// that the run-time assembled scanline code reads at fixed offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "resources/Bitmap.h"

class Texture final : public Bitmap {
public:
    static constexpr int SlotCount = 16;

    // Slot s describes the level whose smaller side has 2^(16 - s) texels
    // (level 0 for every slot up to its own).
    std::uint32_t* slotPixels[SlotCount];  // first pixel of the level
    std::int64_t slotLog2Width[SlotCount];
    std::int64_t slotLog2Height[SlotCount];
    std::int64_t slotKu[SlotCount];        // 16 - log2 width
    std::int64_t slotKv[SlotCount];        // 16 - log2 height
    std::int16_t slotUMask[SlotCount][4];  // -2^(ku-1), 2^(ku-1), -2^(ku-1), 2^(ku-1)
    std::int16_t slotVMask[SlotCount][4];  // -2^(kv-1), -2^(kv-1), 2^(kv-1), 2^(kv-1)
    // Copies of the slot's level that the scanline code reads with wrapping
    // (neighbours wrap round), laid out like the level; until the chain is
    // built, of level 0. Averaged, for AVERAGE: texel (x, y) is the rounded-up
    // byte mean (PAVGB) of the means of the pairs (x, y + 1), (x + 1, y + 1)
    // and (x, y), (x + 1, y), so one read stands for four. Paired, for
    // BILINEAR: two pixels per texel, (x, y) and (x + 1, y), so one read
    // gives both texels of a row.
    std::uint32_t* slotAveragedPixels[SlotCount];
    std::uint32_t* slotPairedPixels[SlotCount];

    // 1 x 1 opaque magenta, slots describing it.
    Texture();
    // A copy of the bitmap's pixels, slots describing level 0.
    explicit Texture(const Bitmap& bitmap);
    Texture(const Texture&) = delete;
    // Takes the bitmap's pixels over instead of copying them (the bitmap is left 1 x 1); the
    // texture then holds what Texture(bitmap) would hold, slots describing level 0.
    void adopt(Bitmap& bitmap);
    // adopt, then buildMipChain, without making level 0's copies twice.
    void adoptWithMipChain(Bitmap& bitmap);
    // A copy of the bitmap's pixels that is read only where they lie (a lightmap, through the
    // scanline code's lightmap address), slots describing level 0: no averaged or paired copies
    // are made of it, now or by buildMipChain (their slots are null), so it must never be
    // sampled as a surface's texture.
    struct WithoutCopies {};
    Texture(const Bitmap& bitmap, WithoutCopies);
    // Takes another texture's pixels and slots over; the other is left 1 x 1 as this was.
    void takeOver(Texture& other);
    Texture& operator=(const Texture&) = delete;

    // Appends the gamma-correct mip chain to the pixel buffer and fills the
    // slots; the sides must be powers of two.
    void buildMipChain();
    // Level 0's pointer and constants in all sixteen slots.
    void resetMipSlots();

private:
    static void checkLayout();
    void adoptPixels(Bitmap& bitmap);
    void writeSlot(int slot, std::uint32_t* levelPixels, int levelWidth, int levelHeight);
    void deriveLevels(bool wholeChain);

    std::unique_ptr<std::uint32_t[]> averaged_;  // the averaged levels, laid out as the chain
    std::unique_ptr<std::uint32_t[]> paired_;    // the paired levels, two pixels per texel
    bool copied_ = true;                         // the levels get averaged and paired copies
};

// The scanline code addresses these fields by byte offset; the operations
// reference (the vtable pointer) sits at offset 0.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
inline void Texture::checkLayout()
{
    static_assert(offsetof(Texture, image_) == 4, "pixel description after the operations reference");
    static_assert(offsetof(Texture, image_) + offsetof(ColorBuffer, width) == 4, "width");
    static_assert(offsetof(Texture, image_) + offsetof(ColorBuffer, height) == 8, "height");
    static_assert(offsetof(Texture, image_) + offsetof(ColorBuffer, bitsPerPixel) == 12, "bits per pixel");
    static_assert(offsetof(Texture, image_) + offsetof(ColorBuffer, pitch) == 16, "row length");
    static_assert(offsetof(Texture, image_) + offsetof(ColorBuffer, pixels) == 20, "pixels");
    static_assert(offsetof(Texture, slotPixels) == 24, "slot pointers");
    static_assert(offsetof(Texture, slotLog2Width) == 88, "slot log2 width");
    static_assert(offsetof(Texture, slotLog2Height) == 216, "slot log2 height");
    static_assert(offsetof(Texture, slotKu) == 344, "slot ku");
    static_assert(offsetof(Texture, slotKv) == 472, "slot kv");
    static_assert(offsetof(Texture, slotUMask) == 600, "slot u masks");
    static_assert(offsetof(Texture, slotVMask) == 728, "slot v masks");
    static_assert(offsetof(Texture, slotAveragedPixels) == 856, "slot averaged levels");
    static_assert(offsetof(Texture, slotPairedPixels) == 920, "slot paired levels");
}
#pragma GCC diagnostic pop
