// The library of shader definitions: the order its scripts are read in and which definition
// of a name wins.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "ScratchDirectory.h"
#include "resources/ShaderLibrary.h"

namespace {

using Names = std::vector<std::string>;

// One call of shaderScriptOrder: the script names found, the text of the list file and the order
// expected; what is printed on failure.
struct OrderCase {
    const char* what;
    Names present;
    std::string list;
    Names expected;
};

// In the second row ctf.shader comes first although the list puts it after c, because the fixed
// table goes before the list. "missing" matches no script and drops out, "  a " counts without its
// blanks, and b and d follow by name. The third row shows that the result keeps the spelling of
// the script found.
const OrderCase orderCases[] = {
    {"fixed table first, in its order, then the rest by name",
     {"zeta.shader", "sky.shader", "Alpha.shader", "common.shader", "base_light.shader"},
     "",
     {"common.shader", "sky.shader", "base_light.shader", "Alpha.shader", "zeta.shader"}},
    {"then the list's order, then the scripts it leaves out",
     {"b.shader", "a.shader", "c.shader", "ctf.shader", "d.shader"},
     "c\nctf\nmissing\n  a \n",
     {"ctf.shader", "c.shader", "a.shader", "b.shader", "d.shader"}},
    {"names in any case appear once", {"COMMON.SHADER", "x.Shader"}, "X\ncommon\n", {"COMMON.SHADER", "x.Shader"}},
    {"nothing present", {}, "a\nb\n", {}},
};

TEST(ShaderLibraryTest, ScriptsAreReadInTableThenListThenNameOrder)
{
    for (const OrderCase& c : orderCases)
        EXPECT_EQ(shaderScriptOrder(c.present, c.list), c.expected) << c.what;
}

// The temporary stream closes at the end of the statement, so the file is complete before a
// library reads it.
void writeText(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

TEST(ShaderLibraryTest, FirstDefinitionInReadingOrderWinsWhateverTheCaseOfItsName)
{
    ScratchDirectory scratch;
    ASSERT_EQ(mkdir("scripts", 0755), 0);
    writeText("scripts/aaa.shader", "textures/x/shared { { map from_aaa.tga } }\n");
    writeText("scripts/gothic_wall.shader", "TEXTURES/X/SHARED { { map from_table.tga } }\n");
    writeText("scripts/later.shader", "textures/x/shared { { map from_list.tga } }\nonly/later { }\n");
    writeText("scripts/shaderlist.txt", "later\n");
    writeText("scripts/notes.txt", "textures/x/notes { }\n");
    ShaderLibrary library;
    library.load((scratch.path() + "/").c_str());
    // By name alone aaa.shader would be first; the table and then the list put the other two ahead
    // of it, so the definition in gothic_wall.shader wins.
    EXPECT_EQ(library.scriptsRead(), (Names{"gothic_wall.shader", "later.shader", "aaa.shader"}));
    std::shared_ptr<const ShaderDefinition> shared = library.find("Textures/X/Shared");
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->stages.at(0).images, Names{"from_table.tga"});
    EXPECT_EQ(shared->script, "gothic_wall.shader");
    EXPECT_TRUE(library.find("only/later"));
    EXPECT_FALSE(library.find("textures/x/notes"));
    // The three definitions of the shared name count once, and only/later is the second.
    EXPECT_EQ(library.size(), 2u);
}

TEST(ShaderLibraryTest, BrokenUnreadableAndOversizedScriptsKeepWhatCanBeRead)
{
    ScratchDirectory scratch;
    ASSERT_EQ(mkdir("scripts", 0755), 0);
    writeText("scripts/broken.shader", "kept { }\n}\nlost { }\n");
    ASSERT_EQ(mkdir("scripts/folder.shader", 0755), 0);  // a folder is not a script
    {
        std::ofstream huge("scripts/huge.shader", std::ios::binary);
        huge << "huge { }\n";
        // Seeking past the end stretches the file beyond the limit without writing the gap. The
        // valid definition at its head must still be absent, as such a script is skipped whole.
        huge.seekp(std::streamoff(ShaderLibrary::scriptSizeLimit));
        huge << "end { }\n";
    }
    writeText("scripts/sound.shader", "sound { }\n");
    ShaderLibrary library;
    library.load((scratch.path() + "/").c_str());
    EXPECT_TRUE(library.find("kept"));
    EXPECT_FALSE(library.find("lost"));
    EXPECT_FALSE(library.find("huge"));
    EXPECT_TRUE(library.find("sound"));
    std::string log = readText("DebugLog.txt");
    EXPECT_NE(log.find("Shader script broken.shader: cannot be parsed from line 2 on"), std::string::npos) << log;
    EXPECT_NE(log.find("Shader script huge.shader: larger than"), std::string::npos) << log;
}

TEST(ShaderLibraryTest, ScriptsPastTheTotalSizeAreNotRead)
{
    ScratchDirectory scratch;
    ASSERT_EQ(mkdir("scripts", 0755), 0);
    // Just under the limit for one script, so that only the total can turn a script away.
    const std::size_t size = ShaderLibrary::scriptSizeLimit - 16;
    const int fit = int(ShaderLibrary::totalSizeLimit / size);
    // Writes one script more than fits: a total of 10 with scripts of 3 would give fit = 3 and
    // files s0 to s3. The highest number must also sort last by name, which holds while fit has
    // one digit.
    for (int i = 0; i <= fit; ++i) {
        std::ofstream script("scripts/s" + std::to_string(i) + ".shader", std::ios::binary);
        script << "shader" << i << " { }\n";
        // One byte written at size - 1 makes the file exactly size bytes long.
        script.seekp(std::streamoff(size - 1));
        script << "\n";
    }
    ShaderLibrary library;
    library.load((scratch.path() + "/").c_str());
    EXPECT_EQ(library.scriptsRead().size(), std::size_t(fit));
    EXPECT_TRUE(library.find("shader0"));
    EXPECT_FALSE(library.find("shader" + std::to_string(fit)));
    EXPECT_NE(readText("DebugLog.txt").find("Shader script s" + std::to_string(fit) + ".shader: the scripts before it"),
              std::string::npos);
}

}  // namespace
