// Conversion of the file's RGB lightmaps into textures through the gamma table.
#include "resources/LightmapBuilder.h"

#include <memory>

#include "raster/GammaTables.h"
#include "resources/Model.h"
#include "resources/Texture.h"
#include "resources/TextureJobs.h"

Texture* makeLightmap(const BspLightmap& lightmap)
{
    Bitmap bitmap(32, bspLightmapSide, bspLightmapSide);
    uint32_t* pixel = bitmap.pixels();
    // Row 0 of the texture is the file's first row: lightmap coordinates address it so. The
    // alpha is 128, the light's 1.0 (its colour is doubled), so that a lit pixel keeps the
    // alpha of its texture for the blends that read it.
    for (int row = 0; row < bspLightmapSide; ++row)
        for (int column = 0; column < bspLightmapSide; ++column) {
            const uint8_t* rgb = lightmap.rgb[row][column];
            *pixel++ = 0x80000000u | uint32_t{gammaTable[rgb[0]]} << 16 | uint32_t{gammaTable[rgb[1]]} << 8 |
                       gammaTable[rgb[2]];
        }
    // The scanline code reads a lightmap's pixels where they lie, never through the copies.
    std::unique_ptr<Texture> texture(new Texture(bitmap, Texture::WithoutCopies{}));
    texture->buildMipChain();
    return texture.release();
}

void buildLightmaps(Model& model, const std::vector<BspLightmap>& lightmaps, int threads)
{
    TextureJobs jobs(threads > 0 ? threads : TextureJobs::defaultThreads());
    for (const BspLightmap& lightmap : lightmaps) {
        const BspLightmap* record = &lightmap;  // the records outlive the jobs
        model.lightmaps.append(
            jobs.build([record] { return std::unique_ptr<Texture>(makeLightmap(*record)); }).release());
    }
    jobs.finishAll();
}
