// A level whose textures are built on several threads holds the textures of a one-thread load,
// pixel for pixel down the mip chains, and its load logs the same lines in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "raster/GammaTables.h"
#include "resources/BspLoader.h"
#include "resources/Level.h"
#include "resources/SkyBox.h"
#include "resources/Texture.h"
#include "tests/resources/PreparedData.h"
#include "tests/resources/ScratchDirectory.h"

namespace {

// Everything the renderer reads of a texture: its fields, its slots (pointers as offsets into
// the pixels) and every pixel of every level the slots address.
std::vector<std::int64_t> describe(const Texture& texture)
{
    // Dimensions, depth and pitch go first, so two textures with equal pixels but different
    // layouts still compare unequal.
    std::vector<std::int64_t> words = {texture.width(), texture.height(), texture.bitsPerPixel(),
                                       texture.description().pitch};
    // The base image sets the least number of pixels compared, and slots can only extend it. With
    // a 64x64 image, end starts at 4096; a slot at offset 4096 with log2 sizes 5 and 5 raises it
    // to 4096 + 32 * 32 = 5120.
    std::int64_t end = std::int64_t{texture.width()} * texture.height();
    for (int slot = 0; slot < Texture::SlotCount; ++slot) {
        // Two loads allocate their pixels at different addresses, so a raw pointer would differ
        // even for identical textures.
        const std::int64_t offset = texture.slotPixels[slot] - texture.pixels();
        words.insert(words.end(), {offset, texture.slotLog2Width[slot], texture.slotLog2Height[slot],
                                   texture.slotKu[slot], texture.slotKv[slot]});
        for (int i = 0; i < 4; ++i)
            words.insert(words.end(), {texture.slotUMask[slot][i], texture.slotVMask[slot][i]});
        end = std::max(end, offset + (std::int64_t{1} << texture.slotLog2Width[slot]) *
                                         (std::int64_t{1} << texture.slotLog2Height[slot]));
    }
    words.insert(words.end(), texture.pixels(), texture.pixels() + end);
    return words;
}

// Appends in a fixed order: frames, layers, sky faces, then clouds, the last two by recursion.
// Equal indices in two results therefore stand for the same texture of the level.
void describeMaterial(Material& material, std::vector<std::vector<std::int64_t>>& textures)
{
    // A frame count of 0 still gives one pass, so a material without animation has its texture
    // described too. A frame without a texture adds an empty entry, which keeps later indices
    // aligned.
    for (int frame = 0; frame < std::max(1, material.frameCount()); ++frame) {
        material.showFrame(frame);
        textures.push_back(material.texture ? describe(*material.texture) : std::vector<std::int64_t>{});
    }
    material.showFrame(0);
    for (const Material::Layer& layer : material.layers)
        textures.push_back(describe(*layer.texture));
    if (material.sky) {
        // A sky face may be null and then adds no entry, so a face found in one load but not in
        // another shows up as a different number of textures.
        for (const auto& face : material.sky->faces)
            if (face)
                describeMaterial(*face, textures);
        for (const std::unique_ptr<Material>& clouds : material.sky->cloudLayers)
            describeMaterial(*clouds, textures);
    }
}

struct Loaded {
    std::vector<std::vector<std::int64_t>> textures;
    std::string log;
};

// The result holds copies of the pixels and the log text, so it stays valid after the local level
// is destroyed on return.
Loaded loadWithThreads(const std::string& directory, const char* map, int threads)
{
    // The log keeps growing across loads. Its length is taken before the loader is constructed,
    // and the text past that point belongs to this load.
    const std::size_t logged = readText("DebugLog.txt").size();
    Level level;
    BspLoader loader(level, directory.c_str());
    loader.setTextureThreads(threads);
    loader.load(map);
    Loaded loaded;
    for (int32_t i = 0; i < level.materials.size(); ++i)
        describeMaterial(*level.materials[i], loaded.textures);
    for (int32_t i = 0; i < level.lightmaps.size(); ++i)
        loaded.textures.push_back(describe(*level.lightmaps[i]));
    loaded.log = readText("DebugLog.txt").substr(logged);
    return loaded;
}

class TextureThreadsTest : public ::testing::TestWithParam<const char*> {
protected:
    ScratchDirectory scratch;  // this test's own debug log
};

TEST_P(TextureThreadsTest, SeveralThreadsBuildTheTexturesAndLogOfOne)
{
    initialiseGammaTables();
    const std::string directory = preparedDataDirectory();
    std::vector<std::uint8_t> bytes;
    // A missing directory or an unreadable map skips the test instead of failing it, since the
    // level data is prepared by a separate script.
    if (directory.empty() || !readPreparedFile(directory, std::string("maps/") + GetParam(), bytes))
        GTEST_SKIP() << "no prepared level data (run scripts/prepare-data.sh)";
    const Loaded one = loadWithThreads(directory, GetParam(), 1);
    // Guards against a load that yields next to nothing, where the comparisons below would pass
    // without proving much.
    ASSERT_GT(one.textures.size(), 20u);
    for (int threads : {2, 8}) {
        const Loaded several = loadWithThreads(directory, GetParam(), threads);
        ASSERT_EQ(several.textures.size(), one.textures.size()) << threads << " threads";
        // Equal sizes were asserted first, so indexing both vectors is in range. Comparing inside
        // ASSERT_TRUE reports the texture's index and leaves the pixel values out of the message.
        for (std::size_t i = 0; i < one.textures.size(); ++i)
            ASSERT_TRUE(several.textures[i] == one.textures[i]) << "texture " << i << ", " << threads << " threads";
        EXPECT_EQ(several.log, one.log) << threads << " threads";
    }
}

// Maps with sky boxes, animated and layered stages, alpha tests and missing images.
INSTANTIATE_TEST_SUITE_P(OpenArenaMaps, TextureThreadsTest, ::testing::Values("q3dm7.bsp", "oa_shouse.bsp"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the extension goes: "q3dm7.bsp" becomes "q3dm7".
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
