// The plain-text shader search and the choice of each texture record's image.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "LevelFixture.h"
#include "resources/ShaderScripts.h"
#include "resources/TextureBinding.h"
#include "resources/Texture.h"

namespace {

// A null expectation differs from an empty one: "map .tga" is a hit whose image name is the empty
// string.
struct SearchCase {
    const char* what;
    const char* text;
    const char* name;
    const char* expected;  // null: no image
};

// The search works on raw text, not on parsed shaders. It looks for the name anywhere, even in a
// comment or as the start of a longer name, then for the next "map " whose argument does not begin
// with a dollar sign. In "map $lightmap tcGen lightmap gfx/w.tga" the first hit is passed over,
// and the second is the tail of "$lightmap", so the result is "tcGen lightmap gfx/w". The
// extension is dropped, and a line end or the end of the text also ends the name.
const SearchCase searchCases[] = {
    {"first map line after the name", "textures/a/wall\n{\n\t{\n\t\tmap textures/a/wall_c.tga\n", "textures/a/wall",
     "textures/a/wall_c"},
    {"lightmap stage passed over", "textures/a/lit\n{\n{\nmap $lightmap\n}\n{\nmap textures/a/lit_d.jpg\n}\n}\n",
     "textures/a/lit", "textures/a/lit_d"},
    {"two dollar stages passed over", "x {\nmap $lightmap\nmap $whiteimage\nmap gfx/x.tga }", "x", "gfx/x"},
    {"the end of a word such as lightmap counts", "w {\nmap $lightmap tcGen lightmap gfx/w.tga\n}", "w",
     "tcGen lightmap gfx/w"},
    {"name inside a comment counts", "// see textures/b/door\nother\n{\nmap textures/b/other.tga\n}\n",
     "textures/b/door", "textures/b/other"},
    {"longer name beginning with the name", "textures/c/panel_lit\n{\nmap textures/c/panel_lit.tga\n}\n",
     "textures/c/panel", "textures/c/panel_lit"},
    {"clampmap matches too", "s\n{\nclampmap gfx/s.tga\n}\n", "s", "gfx/s"},
    {"case-sensitive name", "Textures/D/Floor\n{\nmap textures/d/floor.tga\n}\n", "textures/d/floor", nullptr},
    {"case-sensitive keyword", "n\n{\nMap gfx/n.tga\n}\n", "n", nullptr},
    {"map only before the name", "map gfx/early.tga\nlate\n{\n}\n", "late", nullptr},
    {"name absent", "textures/e/one\n{\nmap textures/e/one.tga\n}\n", "textures/e/two", nullptr},
    {"ends at carriage return", "r\n{\r\nmap gfx/r\r\n}", "r", "gfx/r"},
    {"ends at the end of the text", "t { map gfx/end", "t", "gfx/end"},
    {"only a lightmap stage follows", "u\n{\nmap $lightmap\n}\n", "u", nullptr},
    {"empty image name", "v { map .tga }", "v", ""},
};

TEST(ShaderScriptsTest, SearchFindsTheImageOfTheFirstMapLineAfterTheName)
{
    for (const SearchCase& c : searchCases) {
        std::optional<String> found = findImageInText(c.text, std::strlen(c.text), c.name);
        if (c.expected == nullptr) {
            EXPECT_FALSE(found.has_value()) << c.what << ": " << (found ? found->text() : "");
        } else {
            // Stops the test before an empty optional is dereferenced, which also leaves the later
            // cases of the table unrun.
            ASSERT_TRUE(found.has_value()) << c.what;
            EXPECT_STREQ(found->text(), c.expected) << c.what;
        }
    }
}

TEST(ShaderScriptsTest, ScriptListHasTheTwentyThreeScriptsInSearchOrder)
{
    // Position is precedence, since the first script that yields an image for a name wins. Moving
    // an entry can change which image a texture gets.
    EXPECT_STREQ(shaderScripts[0], "common.shader");
    EXPECT_STREQ(shaderScripts[10], "base.shader");
    EXPECT_STREQ(shaderScripts[17], "base_wall.shader");
    EXPECT_STREQ(shaderScripts[22], "gothic_wall.shader");
}

using TextureBindingTest = LevelFixture;

TEST_F(TextureBindingTest, MissingAndEmptyScriptsYieldNoName)
{
    // Paths are made by plain concatenation, so directory has to end with its separator. The
    // script common.shader is left absent, while sky.shader exists with no content.
    writeFile(directory + "scripts/sky.shader", "");
    EXPECT_FALSE(findInScript("common.shader", directory.c_str(), "anything").has_value());
    EXPECT_FALSE(findInScript("sky.shader", directory.c_str(), "").has_value());
}

TEST_F(TextureBindingTest, KeptScriptTextsServeOneLoadAndKeepOnlyScriptsThatWereRead)
{
    const std::string common = directory + "scripts/common.shader";
    const std::string sky = directory + "scripts/sky.shader";
    writeFile(common, "textures/k/a\n{\nmap textures/k/first.tga\n}\n");
    // Turns a miss into a printable value, so that hits and misses can be compared in the same
    // way.
    auto search = [this](const char* script, const char* name) {
        std::optional<String> found = findInScript(script, directory.c_str(), name);
        return found ? std::string(found->text()) : std::string("(none)");
    };
    {
        // The object is not handed to findInScript; its mere existence switches the keeping on,
        // and the end of this block switches it off.
        KeptScriptTexts kept;
        EXPECT_EQ(search("common.shader", "textures/k/a"), "textures/k/first");
        // The file changes on disk while its text is kept, so the next search must still answer
        // from the first reading.
        writeFile(common, "textures/k/a\n{\nmap textures/k/second.tga\n}\n");
        EXPECT_EQ(search("common.shader", "textures/k/a"), "textures/k/first") << "one text per load";
        // This miss comes from an absent file. It must not be remembered, or the script written
        // next would stay unseen for the rest of the load.
        EXPECT_EQ(search("sky.shader", "textures/k/b"), "(none)");
        writeFile(sky, "textures/k/b\n{\nmap textures/k/b.tga\n}\n");
        EXPECT_EQ(search("sky.shader", "textures/k/b"), "textures/k/b") << "a missing script is looked for again";
    }
    EXPECT_EQ(search("common.shader", "textures/k/a"), "textures/k/second") << "nothing is kept past the load";
}

TEST_F(TextureBindingTest, TargaFileWinsOverJpegAndJpegOverScripts)
{
    // A single letter is no valid image, but it will do: the choice of a path depends on the file
    // being there, not on its content.
    writeFile(directory + "textures/a/both.tga", "x");
    writeFile(directory + "textures/a/both.jpg", "x");
    writeFile(directory + "textures/a/jpeg.jpg", "x");
    // Points the name at another image, so the second expectation fails if scripts are consulted
    // before the JPEG file.
    writeFile(directory + "scripts/common.shader", "textures/a/jpeg\n{\nmap textures/a/other.tga\n}\n");
    EXPECT_EQ(std::string(texturePathFor("textures/a/both", directory.c_str()).text()),
              directory + "textures/a/both.tga");
    EXPECT_EQ(std::string(texturePathFor("textures/a/jpeg", directory.c_str()).text()),
              directory + "textures/a/jpeg.jpg");
}

TEST_F(TextureBindingTest, ScriptImageIsTakenAsTargaWhenItExistsElseAsJpeg)
{
    // Both entries name a .tga, but the script's extension does not decide. The file metal_d.tga
    // exists and is chosen; rust_d exists in neither format, and its path still comes back with
    // .jpg, unchecked.
    writeFile(directory + "scripts/base_wall.shader",
              "textures/b/metal\n{\n{\nmap $lightmap\n}\n{\nmap textures/b/metal_d.tga\n}\n}\n"
              "textures/b/rust\n{\nmap textures/b/rust_d.tga\n}\n");
    writeFile(directory + "textures/b/metal_d.tga", "x");
    EXPECT_EQ(std::string(texturePathFor("textures/b/metal", directory.c_str()).text()),
              directory + "textures/b/metal_d.tga");
    EXPECT_EQ(std::string(texturePathFor("textures/b/rust", directory.c_str()).text()),
              directory + "textures/b/rust_d.jpg");
}

TEST_F(TextureBindingTest, EarlierScriptInTheListWins)
{
    // Written before the script that should win, so the order of creation cannot explain the
    // result.
    writeFile(directory + "scripts/gothic_wall.shader", "textures/c/stone\n{\nmap textures/c/late.tga\n}\n");
    writeFile(directory + "scripts/liquid.shader", "textures/c/stone\n{\nmap textures/c/early.tga\n}\n");
    // A readable script without the name must not end the search, which goes on to liquid.shader.
    writeFile(directory + "scripts/common.shader", "unrelated\n{\nmap textures/c/none.tga\n}\n");
    EXPECT_EQ(std::string(texturePathFor("textures/c/stone", directory.c_str()).text()),
              directory + "textures/c/early.jpg");
}

TEST_F(TextureBindingTest, UnknownNameFallsBackToTheBareJpegPath)
{
    // With neither a file nor a script entry the image name stays empty, and directory + "" +
    // ".jpg" is what remains.
    EXPECT_EQ(std::string(texturePathFor("textures/d/unknown", directory.c_str()).text()), directory + ".jpg");
}

TEST_F(TextureBindingTest, EveryRecordGetsOneMaterialInRecordOrder)
{
    // The colour arguments run blue, green, red, so 0, 0, 255 is red and reads back as 0xFFFF0000,
    // with alpha in the top byte.
    writeTarga(directory + "textures/e/red.tga", 3, 2, 0, 0, 255);
    writeFile(directory + "scripts/common.shader", "textures/e/shader\n{\nmap textures/e/red.tga\n}\n");
    BspWriter writer;
    writer.addTexture("textures/e/red");
    writer.addTexture("textures/e/missing");
    writer.addTexture("textures/e/shader");
    writer.addTexture(std::string(64, 'n'));  // fills the record without a terminator
    Level& loaded = load(writer);

    // Records without an image still get a material, so a record's index can serve as its material
    // index.
    ASSERT_EQ(loaded.materials.size(), 4);
    const Texture& red = *loaded.materials[0]->texture;
    EXPECT_EQ(red.width(), 4);  // enlarged to powers of two
    EXPECT_EQ(red.height(), 2);
    EXPECT_EQ(red.pixels()[0], 0xFFFF0000u);
    // Neither name leads to an image, and both get a single pixel of value 0 in place of a
    // texture, so the pointer can be followed without a check.
    for (int i : {1, 3}) {
        const Texture& missing = *loaded.materials[i]->texture;
        EXPECT_EQ(missing.width(), 1) << "material " << i;
        EXPECT_EQ(missing.height(), 1) << "material " << i;
        EXPECT_EQ(missing.pixels()[0], 0u) << "material " << i;
    }
    // This name has no file of its own and reaches red.tga through the script, hence the same
    // enlarged width of 4.
    EXPECT_EQ(loaded.materials[2]->texture->width(), 4);
    // Defaults of a material the level leaves alone.
    EXPECT_EQ(loaded.materials[0]->diffuse.red, 1.0f);
    EXPECT_EQ(loaded.materials[0]->ambient.alpha, 1.0f);
    EXPECT_EQ(loaded.materials[0]->shininess, 0.0f);
}

TEST_F(TextureBindingTest, AScriptThatCannotBeReadIsPassedOverAndTheLoadGoesOn)
{
    // A folder with a script's name, and (for anyone but the superuser) a script nobody may read.
    ASSERT_EQ(mkdir((directory + "scripts/common.shader").c_str(), 0755), 0);
    writeFile(directory + "scripts/gfx.shader", "textures/f/only_in_a_script\n{\nmap textures/f/locked.tga\n}\n");
    // Mode 0 denies reading to ordinary users, while the superuser is not bound by it.
    ASSERT_EQ(chmod((directory + "scripts/gfx.shader").c_str(), 0), 0);
    // The same name in a later script, pointing at an image of another colour, so the pixel
    // reveals which script was used.
    writeFile(directory + "scripts/sky.shader", "textures/f/only_in_a_script\n{\nmap textures/f/red.tga\n}\n");
    writeTarga(directory + "textures/f/red.tga", 2, 2, 0, 0, 255);
    writeTarga(directory + "textures/f/locked.tga", 2, 2, 0, 255, 0);
    EXPECT_FALSE(findInScript("common.shader", directory.c_str(), "textures/f/only_in_a_script"));
    BspWriter writer;
    writer.addTexture("textures/f/only_in_a_script");
    Level& loaded = load(writer);
    ASSERT_EQ(loaded.materials.size(), 1);
    // The superuser reads gfx.shader and gets the green locked.tga; anyone else falls through to
    // sky.shader and gets red.
    const uint32_t expected = geteuid() == 0 ? 0xFF00FF00u : 0xFFFF0000u;
    EXPECT_EQ(loaded.materials[0]->texture->pixels()[0], expected);
}

}  // namespace
