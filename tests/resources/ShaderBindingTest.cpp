// Binding with the shader library: which image a record gets when the plain search finds no
// file, and what its material carries of the shader.
#include <unistd.h>

#include <iterator>
#include <string>

#include "LevelFixture.h"
#include "ScratchDirectory.h"
#include "resources/ShaderDefinition.h"
#include "resources/SkyBox.h"
#include "resources/Texture.h"

namespace {

using ShaderBindingTest = LevelFixture;

const uint32_t red = 0xFFFF0000u;
const uint32_t green = 0xFF00FF00u;
const uint32_t blue = 0xFF0000FFu;

uint32_t firstPixel(const Material& material) { return material.texture->pixels()[0]; }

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

namespace {

struct LookCase {
    const char* shader;  // the body of textures/l/surface
    Material::Look look;
    bool lightmapped;
};

const LookCase lookCases[] = {
    {"{ surfaceparm nodraw\nsurfaceparm nolightmap }", Material::HIDDEN, false},
    {"{ surfaceparm nodraw\n{ map $lightmap }\n}", Material::HIDDEN, true},
    {"{ { map $lightmap } { map textures/l/a.tga } }", Material::DRAWN, true},
    {"{ { map textures/l/a.tga } }", Material::DRAWN, false},
    {"{ surfaceparm nolightmap\n{ map $lightmap } }", Material::DRAWN, false},
    {"{ qer_editorimage textures/l/a.tga }", Material::DRAWN, true},
    {"{ surfaceparm sky\n{ map textures/l/a.tga } }", Material::SKY, false},
    {"{ skyparms - 512 -\n{ map textures/l/a.tga } }", Material::SKY, false},
};

TEST_F(ShaderBindingTest, MaterialsNamingTheSameImageShareItsTextureUnlessTheyAnimateIt)
{
    writeFile(directory + "scripts/smoke.shader",
              "textures/s/puff\n{\n{\nclampMap textures/s/smoke.tga\nblendfunc add\n}\n}\n"
              "textures/s/cloud\n{\n{\nmap textures/s/smoke.tga\n}\n}\n"
              "textures/s/wall\n{\n{\nmap textures/s/base.tga\n}\n{\nmap textures/s/smoke.tga\nblendfunc add\n}\n}\n"
              "textures/s/flicker\n{\n{\nanimMap 2 textures/s/smoke.tga textures/s/base.tga\n}\n}\n");
    writeTarga(directory + "textures/s/smoke.tga", 2, 2, 0, 0, 255);
    writeTarga(directory + "textures/s/base.tga", 2, 2, 0, 255, 0);
    BspWriter writer;
    for (const char* record : {"textures/s/puff", "textures/s/cloud", "textures/s/wall", "textures/s/flicker"})
        writer.addTexture(record);
    Level& loaded = load(writer);

    ASSERT_EQ(loaded.materials.size(), 4);
    const Texture* smoke = loaded.materials[0]->texture;
    EXPECT_EQ(firstPixel(*loaded.materials[0]), red);
    EXPECT_EQ(loaded.materials[1]->texture, smoke);
    const Material& wall = *loaded.materials[2];
    EXPECT_EQ(firstPixel(wall), green);
    ASSERT_EQ(wall.layers.size(), 1u);
    EXPECT_EQ(wall.layers[0].texture.get(), smoke);

    // The animation's frames take turns as its texture: its first frame is a copy of its own.
    Material& flicker = *loaded.materials[3];
    EXPECT_NE(flicker.texture, smoke);
    EXPECT_EQ(firstPixel(flicker), red);
    flicker.showFrame(1);
    EXPECT_EQ(firstPixel(flicker), green);
    EXPECT_EQ(firstPixel(*loaded.materials[0]), red);
}

TEST_F(ShaderBindingTest, SurfaceKeywordsSetHowTheFacesAreDrawn)
{
    writeTarga(directory + "textures/l/a.tga", 2, 2, 0, 0, 255);
    for (const LookCase& c : lookCases) {
        writeFile(directory + "scripts/l.shader", std::string("textures/l/surface\n") + c.shader + "\n");
        Level level;
        BspWriter writer;
        writer.addTexture("textures/l/surface");
        writer.write(directory + "maps/look.bsp");
        level.load(directory.c_str(), "look.bsp");
        ASSERT_EQ(level.materials.size(), 1) << c.shader;
        EXPECT_EQ(level.materials[0]->look, c.look) << c.shader;
        EXPECT_EQ(level.materials[0]->lightmapped, c.lightmapped) << c.shader;
        EXPECT_EQ(level.materials[0]->sky != nullptr, c.look == Material::SKY) << c.shader;
    }
}

TEST_F(ShaderBindingTest, RecordsTheCompilerMarkedNeverDrawnHideTheirFacesWhateverTheirShader)
{
    // The compiler keeps a curved patch for collision under a record of its own, flagged never
    // drawn, and draws the triangles it made of it with an ordinary record of the same name: the
    // patch lies on those triangles and must not show through them.
    writeTarga(directory + "textures/n/wall.tga", 2, 2, 0, 0, 255);
    writeFile(directory + "scripts/n.shader",
              "textures/n/scripted\n{\n{\nmap $lightmap\n}\n{\nmap textures/n/wall.tga\nblendfunc filter\n}\n}\n");
    struct FlagCase {
        const char* name;
        int32_t flags;
        Material::Look look;
    };
    const FlagCase cases[] = {
        {"textures/n/wall", 0, Material::DRAWN},
        {"textures/n/wall", 0xC80, Material::HIDDEN},  // never drawn, no lightmap, point light
        {"textures/n/wall", 0x400, Material::DRAWN},   // no lightmap alone
        {"textures/n/scripted", bspSurfaceNoDraw, Material::HIDDEN},
        {"textures/n/scripted", 0, Material::DRAWN},
    };
    BspWriter writer;
    for (const FlagCase& c : cases)
        writer.addTexture(c.name, c.flags);
    Level& loaded = load(writer);

    const int count = static_cast<int>(std::size(cases));
    ASSERT_EQ(loaded.materials.size(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(loaded.materials[i]->look, cases[i].look) << cases[i].name << " flags " << cases[i].flags;
        EXPECT_EQ(firstPixel(*loaded.materials[i]), red) << cases[i].name << " flags " << cases[i].flags;
    }
}

TEST_F(ShaderBindingTest, ASkyTakesItsBoxImagesAndEveryStageWithAnImageAsACloudLayer)
{
    // The log is read back, so the test writes it in a directory of its own.
    char current[4096];
    ASSERT_NE(getcwd(current, sizeof current), nullptr);
    const std::string base = std::string(current) + "/" + directory;
    ScratchDirectory scratch;
    const char* faces[] = {"rt", "lf", "bk", "ft", "up"};  // no "dn"
    for (int f = 0; f < 5; ++f)
        writeTarga(base + "env/s/box_" + faces[f] + ".tga", 2 << f, 2, 0, 0, 255);
    writeTarga(base + "textures/l/clouds.tga", 64, 64, 0, 255, 0);
    writeTarga(base + "textures/l/dark.tga", 32, 32, 0, 0, 128);
    // Between the two layers, a stage without an image and one whose image is missing.
    writeFile(base + "scripts/sky.shader",
              "textures/l/sky\n{\nskyparms env/s/box 256 -\n{\nmap textures/l/clouds.tga\ntcMod scroll 1 0\n}\n"
              "{\nmap $whiteimage\nblendfunc add\n}\n{\nmap textures/l/gone.tga\nblendfunc add\n}\n"
              "{\nmap textures/l/dark.tga\nblendfunc filter\ntcMod scale 2 2\ntcMod scroll 0 1\n}\n}\n");
    BspWriter writer;
    writer.addTexture("textures/l/sky");
    writer.write(base + "maps/sky.bsp");
    level.load(base.c_str(), "sky.bsp");
    const SkyBox& sky = *level.materials[0]->sky;
    for (int f = 0; f < 5; ++f) {
        ASSERT_TRUE(sky.faces[f]) << faces[f];
        EXPECT_EQ(sky.faces[f]->texture->width(), 2 << f) << faces[f];
    }
    EXPECT_FALSE(sky.faces[SkyBox::DOWN]);
    ASSERT_EQ(sky.cloudLayers.size(), 2u);
    const Material& clouds = *sky.cloudLayers[0];
    EXPECT_EQ(clouds.texture->width(), 64);
    EXPECT_EQ(clouds.drawnStage, 0);
    EXPECT_EQ(clouds.stage()->motions.size(), 1u);
    const Material& dark = *sky.cloudLayers[1];
    EXPECT_EQ(dark.texture->width(), 32);
    EXPECT_EQ(dark.drawnStage, 3);
    EXPECT_EQ(dark.stage()->motions.size(), 2u);
    EXPECT_EQ(sky.cloudHeight, 256.0f);
    EXPECT_NE(readText("DebugLog.txt").find("1 of the six images of the sky box env/s/box are missing"),
              std::string::npos);
}

}  // namespace
