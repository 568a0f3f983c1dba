// The stages a material draws over its first one: which are layers, their images, what is left
// out, and alpha tests on images without alpha.
#include <string>

#include "LevelFixture.h"
#include "ScratchDirectory.h"
#include "resources/Texture.h"

namespace {

// An uncompressed 32-bit Targa picture of one colour with its alpha.
void writeTargaWithAlpha(const std::string& path, int width, int height, std::uint32_t argb)
{
    std::string data(18, '\0');
    data[2] = 2;
    data[12] = static_cast<char>(width);
    data[14] = static_cast<char>(height);
    data[16] = 32;
    data[17] = 8;  // alpha bits
    for (int i = 0; i < width * height; ++i)
        for (int k = 0; k < 4; ++k)
            data.push_back(static_cast<char>(argb >> (8 * k)));
    writeFile(path, data);
}

class StageImagesTest : public LevelFixture {
protected:
    ScratchDirectory scratch;  // the debug log of this test alone

    const Material& loadOne(const std::string& script)
    {
        writeFile(directory + "scripts/common.shader", script);
        BspWriter writer;
        writer.addTexture("textures/s/surface");
        Level& loaded = load(writer);
        EXPECT_EQ(loaded.materials.size(), 1);
        return *loaded.materials[0];
    }
};

TEST_F(StageImagesTest, StagesOverTheFirstBecomeLayersWithTheirImages)
{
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
    EXPECT_EQ(material.drawnStage, 1);
    ASSERT_EQ(material.looks.size(), 7u);
    ASSERT_EQ(material.layers.size(), 3u);
    EXPECT_EQ(material.layers[0].stage, 2);
    EXPECT_EQ(material.layers[0].texture->pixels()[0], 0xFF00FF00u);
    EXPECT_EQ(material.layers[1].stage, 3) << "the environment-mapped layer";
    EXPECT_EQ(material.layers[1].texture->pixels()[0], 0xFF0000FFu);
    EXPECT_EQ(material.layers[2].stage, 5) << "the vertex-alpha layer";
    EXPECT_TRUE(material.environmentMapped);
    EXPECT_EQ(material.stagesLeftOut, 2) << "the detail, and the stage beyond three layers";
}

TEST_F(StageImagesTest, AShaderOfFiftyStagesKeepsThreeLayersAndCountsTheRest)
{
    writeTarga(directory + "textures/s/a.tga", 2, 2, 9, 9, 9);
    std::string script = "textures/s/surface {\n";
    for (int i = 0; i < 50; ++i)
        script += "{ map textures/s/a.tga\nblendFunc add }\n";
    const Material& material = loadOne(script + "}\n");
    EXPECT_EQ(material.drawnStage, 0);
    EXPECT_EQ(material.looks.size(), 50u);
    ASSERT_EQ(material.layers.size(), std::size_t(Material::MOST_LAYERS));
    EXPECT_EQ(material.layers[2].stage, 3);
    EXPECT_EQ(material.stagesLeftOut, 50 - 1 - Material::MOST_LAYERS);
    EXPECT_FALSE(material.environmentMapped);
}

TEST_F(StageImagesTest, AnAlphaTestOnAnImageWithoutAlphaIsDroppedWithOneLine)
{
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
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged more than once";
}

}  // namespace
