// Binding with the shader library: which image a record gets when the plain search finds no
// file, and what its material carries of the shader.
#include <string>

#include "LevelFixture.h"
#include "resources/ShaderDefinition.h"
#include "resources/Texture.h"

namespace {

using ShaderBindingTest = LevelFixture;

const uint32_t red = 0xFFFF0000u;
const uint32_t green = 0xFF00FF00u;
const uint32_t blue = 0xFF0000FFu;

uint32_t firstPixel(const Material& material)
{
    return material.texture->pixels()[0];
}

TEST_F(ShaderBindingTest, ARecordWithoutAFileTakesTheFirstStageImageThatExists)
{
    // The plain search finds "gone" in common.shader, which is no file; the library passes over
    // the lightmap and the missing image, and finds the image named ".jpg" stored as ".tga".
    writeFile(directory + "scripts/common.shader",
              "textures/g/liquid\n{\n{\nmap $lightmap\n}\n{\nmap textures/g/gone.tga\n}\n"
              "{\nmap textures/g/there.jpg\ntcMod scroll 1 0\n}\n}\n");
    writeTarga(directory + "textures/g/there.tga", 2, 2, 0, 0, 255);
    // Only in a script outside the fixed table, with an animation whose first frame exists.
    writeFile(directory + "scripts/zz_more.shader",
              "textures/g/flicker\n{\n{\nanimMap 4 textures/g/f1.tga textures/g/f2.tga\n}\n}\n"
              "textures/g/blank\n{\n{\nmap $whiteimage\n}\n}\n");
    writeTarga(directory + "textures/g/f1.tga", 2, 2, 255, 0, 0);
    BspWriter writer;
    writer.addTexture("textures/g/liquid");
    writer.addTexture("TEXTURES/G/FLICKER");
    writer.addTexture("textures/g/blank");
    Level& loaded = load(writer);

    ASSERT_EQ(loaded.materials.size(), 3);
    const Material& liquid = *loaded.materials[0];
    EXPECT_EQ(firstPixel(liquid), red);
    ASSERT_TRUE(liquid.shader);
    EXPECT_EQ(liquid.shader->name, "textures/g/liquid");
    EXPECT_EQ(liquid.drawnStage, 2);
    ASSERT_NE(liquid.stage(), nullptr);
    EXPECT_EQ(liquid.stage()->motions.size(), 1u);
    EXPECT_TRUE(liquid.shader->hasLightmapStage());

    const Material& flicker = *loaded.materials[1];
    EXPECT_EQ(firstPixel(flicker), blue);
    EXPECT_EQ(flicker.drawnStage, 0);

    // $whiteimage is no image: the record stays without one, but carries its shader.
    const Material& blank = *loaded.materials[2];
    EXPECT_EQ(blank.texture->width(), 1);
    EXPECT_EQ(firstPixel(blank), 0u);
    ASSERT_TRUE(blank.shader);
    EXPECT_EQ(blank.drawnStage, -1);
    EXPECT_EQ(blank.stage(), nullptr);
}

TEST_F(ShaderBindingTest, AnImageThePlainSearchFindsStaysAndTheShaderComesWithIt)
{
    writeTarga(directory + "textures/h/wall.tga", 2, 2, 0, 255, 0);
    writeTarga(directory + "textures/h/other.tga", 2, 2, 0, 0, 255);
    writeTarga(directory + "textures/h/plain.tga", 2, 2, 255, 0, 0);
    writeFile(directory + "scripts/walls.shader",
              "textures/h/wall\n{\nsurfaceparm nolightmap\n{\nmap textures/h/other.tga\n}\n}\n");
    BspWriter writer;
    writer.addTexture("textures/h/wall");
    writer.addTexture("textures/h/plain");
    Level& loaded = load(writer);

    ASSERT_EQ(loaded.materials.size(), 2);
    const Material& wall = *loaded.materials[0];
    EXPECT_EQ(firstPixel(wall), green);
    ASSERT_TRUE(wall.shader);
    EXPECT_TRUE(wall.shader->has(ShaderDefinition::NOLIGHTMAP));
    EXPECT_EQ(wall.drawnStage, 0);
    EXPECT_STREQ(wall.name.text(), "textures/h/wall");

    const Material& plain = *loaded.materials[1];
    EXPECT_EQ(firstPixel(plain), blue);
    EXPECT_FALSE(plain.shader);
    EXPECT_EQ(plain.drawnStage, -1);
}

}  // namespace
