// The stages a material draws over its first one: which are layers, their images, what is left
// out, and alpha tests on images without alpha.
#include <iterator>
#include <string>

#include "LevelFixture.h"
#include "ScratchDirectory.h"
#include "resources/Texture.h"

namespace {

// An uncompressed 32-bit Targa picture with alpha: edge for its outer ring of texels, inside
// for the rest.
void writeRingedTarga(const std::string& path, int width, int height, std::uint32_t edge, std::uint32_t inside)
{
    // An 18-byte header of zeros, with no identifier and no colour map; the lines below fill in
    // what differs. Type 2 is uncompressed true colour.
    std::string data(18, '\0');
    data[2] = 2;
    // Just the low byte of each side is written and the high bytes at 13 and 15 stay 0, so a side
    // may be at most 255.
    data[12] = static_cast<char>(width);
    data[14] = static_cast<char>(height);
    data[16] = 32;
    data[17] = 8;  // alpha bits
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool onEdge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            // The low byte goes first, so 0xAARRGGBB lands in the file as blue, green, red, alpha,
            // the order a 32-bit Targa uses.
            for (int k = 0; k < 4; ++k)
                data.push_back(static_cast<char>((onEdge ? edge : inside) >> (8 * k)));
        }
    writeFile(path, data);
}

// The same of one colour.
void writeTargaWithAlpha(const std::string& path, int width, int height, std::uint32_t argb)
{
    writeRingedTarga(path, width, height, argb, argb);
}

// Tests that turn a shader script and small pictures into a loaded material. The pictures have to
// be on disk before the level is loaded, so each test writes them first and then calls loadOne or
// load.
class StageImagesTest : public LevelFixture {
protected:
    ScratchDirectory scratch;  // the debug log of this test alone

    // Loads a level with the single texture name textures/s/surface, so the script must define a
    // shader of that name. The reference points into the loaded level's materials and must not be
    // used after that level is gone.
    const Material& loadOne(const std::string& script)
    {
        writeFile(directory + "scripts/common.shader", script);
        BspWriter writer;
        writer.addTexture("textures/s/surface");
        Level& loaded = load(writer);
        // An ASSERT_ macro returns without a value, which a function returning a reference cannot
        // do, so this is an EXPECT_.
        EXPECT_EQ(loaded.materials.size(), 1);
        return *loaded.materials[0];
    }
};

TEST_F(StageImagesTest, StagesOverTheFirstBecomeLayersWithTheirImages)
{
    // The colour arguments run blue, green, red: env.tga's 255, 0, 0 is read back below as
    // 0xFF0000FF. No missing.tga is written.
    writeTarga(directory + "textures/s/base.tga", 2, 2, 0, 0, 255);
    writeTarga(directory + "textures/s/glow.tga", 2, 2, 0, 255, 0);
    writeTarga(directory + "textures/s/env.tga", 2, 2, 255, 0, 0);
    const Material& material = loadOne("textures/s/surface {\n"
                                       "{ map $lightmap }\n"
                                       "{ map textures/s/base.tga\nblendFunc filter }\n"
                                       "{ map textures/s/glow.tga\nblendFunc add }\n"
                                       "{ map textures/s/env.tga\ntcGen environment\nblendFunc add }\n"
                                       "{ map textures/s/env.tga\nblendFunc gl_dst_color gl_src_color\ndetail }\n"
                                       "{ map textures/s/glow.tga\nblendFunc blend\nalphaGen vertex }\n"
                                       "{ map textures/s/missing.tga\nblendFunc add }\n"
                                       "}\n");
    // Stage 0 is the lightmap, so the first stage drawn with a picture of its own is stage 1.
    EXPECT_EQ(material.drawnStage, 1);
    // Looks are kept for all seven stages, the lightmap and the left-out ones included, so a
    // look's index is the stage's number in the script. Layers are packed and carry that number in
    // their stage field.
    ASSERT_EQ(material.looks.size(), 7u);
    ASSERT_EQ(material.layers.size(), 3u);
    EXPECT_EQ(material.layers[0].stage, 2);
    EXPECT_EQ(material.layers[0].texture->pixels()[0], 0xFF00FF00u);
    EXPECT_EQ(material.layers[1].stage, 3) << "the environment-mapped layer";
    EXPECT_EQ(material.layers[1].texture->pixels()[0], 0xFF0000FFu);
    EXPECT_EQ(material.layers[2].stage, 5) << "the vertex-alpha layer";
    EXPECT_TRUE(material.environmentMapped);
    // Stage 4 is the detail stage. Stages 2, 3 and 5 have then filled the three layers, so stage 6
    // is left out too.
    EXPECT_EQ(material.stagesLeftOut, 2) << "the detail, and the stage beyond three layers";
}

TEST_F(StageImagesTest, AShaderOfFiftyStagesKeepsThreeLayersAndCountsTheRest)
{
    writeTarga(directory + "textures/s/a.tga", 2, 2, 9, 9, 9);
    std::string script = "textures/s/surface {\n";
    // Fifty stages go far beyond the layer limit; they must be counted, not stored as layers.
    for (int i = 0; i < 50; ++i)
        script += "{ map textures/s/a.tga\nblendFunc add }\n";
    const Material& material = loadOne(script + "}\n");
    EXPECT_EQ(material.drawnStage, 0);
    EXPECT_EQ(material.looks.size(), 50u);
    ASSERT_EQ(material.layers.size(), std::size_t(Material::MOST_LAYERS));
    // Stage 0 is the drawn one, so the layers are stages 1, 2 and 3.
    EXPECT_EQ(material.layers[2].stage, 3);
    // With three layers this is 50 - 1 - 3 = 46.
    EXPECT_EQ(material.stagesLeftOut, 50 - 1 - Material::MOST_LAYERS);
    EXPECT_FALSE(material.environmentMapped);
}

// Beyond its sides a clamped image repeats its edge texels, so the mark depends on what those
// texels do under the stage's blend or alpha test. A plain "map" repeats the whole picture and is
// not marked. Black edges vanish when added but blacken the surface when multiplied, so the same
// ring.tga is empty for "add" and not for "filter".
TEST_F(StageImagesTest, AClampedImageWhoseEdgesDrawNothingIsMarked)
{
    // ring.tga has clear edges round a white inside; rim.tga has opaque grey edges round a clear
    // inside. With LT128 the rim's edge alpha of 255 fails the test, so nothing is drawn there.
    writeRingedTarga(directory + "textures/s/ring.tga", 8, 8, 0x00000000u, 0xFFFFFFFFu);
    writeRingedTarga(directory + "textures/s/rim.tga", 8, 8, 0xFF808080u, 0x00000000u);
    // These two fix the limit for added edges: channels of 4, 3, 4 still count as nothing, while a
    // single channel of 5 does not. Under "blend" the dim edge has alpha 255 and covers what is
    // behind it, so it is not empty.
    writeRingedTarga(directory + "textures/s/dim.tga", 8, 8, 0xFF040304u, 0xFFFFFFFFu);
    writeRingedTarga(directory + "textures/s/dimmer.tga", 8, 8, 0xFF050000u, 0xFFFFFFFFu);
    struct Case {
        const char* stage;
        bool empty;
    };
    // (The image a surface shows is looked up by its first "map" line as written: lower case.)
    const Case cases[] = {
        {"clampmap textures/s/ring.tga\nblendFunc add", true},
        {"clampmap textures/s/rim.tga\nblendFunc add", false},
        {"map textures/s/ring.tga\nblendFunc add", false},
        {"clampmap textures/s/ring.tga\nblendFunc blend", true},
        {"clampmap textures/s/ring.tga\nblendFunc gl_one gl_one_minus_src_alpha", true},
        {"clampmap textures/s/ring.tga", false},
        {"clampmap textures/s/ring.tga\nalphaFunc GE128", true},
        {"clampmap textures/s/rim.tga\nalphaFunc LT128", true},
        {"clampmap textures/s/ring.tga\nblendFunc filter", false},
        {"clampmap textures/s/dim.tga\nblendFunc add", true},
        {"clampmap textures/s/dimmer.tga\nblendFunc add", false},
        {"clampmap textures/s/dim.tga\nblendFunc blend", false},
    };
    std::string script;
    BspWriter writer;
    // Each case gets a shader and a texture name of its own in one script, so a single load covers
    // the table. The textures are added in table order because material i is compared with case i
    // below.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "textures/s/case" + std::to_string(i);
        script += name + " {\n{ " + cases[i].stage + " }\n}\n";
        writer.addTexture(name.c_str());
    }
    writeFile(directory + "scripts/common.shader", script);
    Level& loaded = load(writer);
    // The loop below indexes materials by case number, so a wrong count has to stop the test here.
    ASSERT_EQ(loaded.materials.size(), int(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Material& material = *loaded.materials[int(i)];
        ASSERT_EQ(material.looks.size(), 1u) << cases[i].stage;
        EXPECT_EQ(material.looks[0].emptyBeyondImage, cases[i].empty) << cases[i].stage;
    }
}

TEST_F(StageImagesTest, AnAlphaTestOnAnImageWithoutAlphaIsDroppedWithOneLine)
{
    // The picture without alpha is used by two stages, which shows that the message comes once per
    // shader, not once per stage. The 0x40 in the other picture is its alpha, so the third stage
    // keeps its test.
    writeTarga(directory + "textures/s/solid.tga", 2, 2, 1, 2, 3);
    writeTargaWithAlpha(directory + "textures/s/holes.tga", 2, 2, 0x40102030u);
    const Material& material = loadOne("textures/s/surface {\n"
                                       "{ map textures/s/solid.tga\nalphaFunc GE128\ndepthWrite }\n"
                                       "{ map textures/s/solid.tga\nalphaFunc LT128\nblendFunc blend }\n"
                                       "{ map textures/s/holes.tga\nalphaFunc GT0\nblendFunc blend }\n"
                                       "}\n");
    ASSERT_EQ(material.looks.size(), 3u);
    EXPECT_EQ(material.looks[0].alphaTest, StageLook::ALPHA_ALL);
    EXPECT_EQ(material.looks[1].alphaTest, StageLook::ALPHA_ALL);
    EXPECT_EQ(material.looks[2].alphaTest, StageLook::ALPHA_GT0) << "its image has alpha";
    const std::string log = readText("DebugLog.txt");
    const std::string line = "textures/s/surface: alphaFunc on an image without alpha is left out";
    const std::size_t first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    // If the line is absent, first is npos and first + 1 wraps to 0, so this search finds nothing
    // and passes. The check above is the one that catches a missing line.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged more than once";
}

}  // namespace
