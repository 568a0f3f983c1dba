// Bounded mutation of shader scripts: every damaged script parses, without a crash or a hang, into
// definitions whose numbers are finite and whose sizes stay within what the text can hold, and
// their animation evaluates to finite motion. Run under AddressSanitizer (-DHALVENOR_SANITIZE=ON)
// for the memory checks; HALVENOR_FUZZ_ITERATIONS sets the number of inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "ScratchDirectory.h"
#include "raster/VertexBuffer.h"
#include "raster/VertexDeformation.h"
#include "resources/ShaderParser.h"
#include "scene/ShaderAnimation.h"

namespace {

int iterations(int fallback)
{
    const char* configured = std::getenv("HALVENOR_FUZZ_ITERATIONS");
    return configured ? std::atoi(configured) : fallback;
}

// Every construct the parser interprets, and some it only keeps.
const char* const seedScript =
    "// a comment { with braces }\n"
    "textures/fuzz/lava\n{\n\tsurfaceparm nolightmap\n\tq3map_surfacelight 300\n\tcull none\n\tsort additive\n"
    "\t{\n\t\tmap textures/fuzz/lava.tga\n\t\ttcMod turb 0 .2 0 .1\n\t\ttcMod scroll .01 -.02\n"
    "\t\ttcMod scale .5 .5\n\t\ttcMod rotate 30\n\t\ttcMod stretch sin 1 0.1 0 1\n"
    "\t\ttcMod transform 1 0 0 1 0.5 0.5\n\t}\n"
    "\tdeformVertexes wave 100 sin 3 2 .5 3\n\tdeformVertexes autosprite\n"
    "\tdeformVertexes move 1 2 30 sawtooth 0 1 0.5 0.25\n\tdeformVertexes bulge 4 2 0.75\n"
    "\t{\n\t\tanimMap 10 a.tga b.tga c.tga d.tga\n\t\tblendFunc GL_ONE GL_ONE\n\t\trgbGen wave sin 0 1 0 1\n\t}\n}\n"
    "textures/fuzz/sky\n{\n\tsurfaceparm sky\n\tskyParms env/fuzz/box 512 -\n"
    "\t{\n\t\tclampMap textures/fuzz/clouds.tga\n\t\tblendfunc blend\n\t}\n}\n"
    "/* block\n comment */ \"quoted name\" { surfaceparm nodraw }\n";

const char* const insertions[] = {
    "{",
    "}",
    "{ {",
    "} }",
    "\n",
    "//",
    "/*",
    "*/",
    "\"",
    "\x00",
    "\xff\xfe",
    "animMap nan a b\n",
    "animMap 0\n",
    "animMap\n",
    "skyparms\n",
    "skyparms - -1e40 -\n",
    "tcMod scroll x y\n",
    "tcMod stretch\n",
    "tcMod stretch noise 1e38 1e38 1e38 1e38\n",
    "tcMod rotate 1e38\n",
    "tcMod turb sin inf 1 1 1\n",
    "tcMod scale 1e38 -1e38\n",
    "map\n",
    "blendfunc\n",
    "sort\n",
    "cull\n",
    "map $lightmap\n",
    "deformVertexes\n",
    "deformVertexes wave 0 sin 1e38 1e38 1e38 1e38\n",
    "deformVertexes move 1e38 -1e38 1 inversesawtooth 1 1 0 1\n",
    "deformVertexes bulge nan inf 1\n",
    "deformVertexes autosprite2\n",
    "deformVertexes text3\n",
    "deformVertexes wave 1e-38 noise 1 1 1 1e38\n",
    "3.4e39",
    "-nan",
    "\t\t\t\t",
};

class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : random_(seed) {}

    std::string mutate(std::string text)
    {
        int count = 1 + int(pick(5));
        for (int i = 0; i < count; ++i) {
            std::size_t at = pick(text.size() + 1);
            switch (pick(6)) {
            case 0:
                if (!text.empty())
                    text[pick(text.size())] = char(random_());
                break;
            case 1: {
                const char* piece = insertions[pick(sizeof insertions / sizeof insertions[0])];
                text.insert(at, std::string(piece, piece[0] == '\0' ? 1 : std::char_traits<char>::length(piece)));
                break;
            }
            case 2:
                text.erase(at, pick(64));
                break;
            case 3:  // a copy of a stretch of the text elsewhere
                if (!text.empty()) {
                    std::size_t from = pick(text.size());
                    text.insert(at, text.substr(from, pick(200)));
                }
                break;
            case 4:
                text.resize(at);
                break;
            default:
                text.insert(at, std::string(pick(4096), char(pick(2) ? 'x' : ' ')));
                break;
            }
        }
        return text;
    }

private:
    std::size_t pick(std::size_t bound) { return bound == 0 ? 0 : random_() % bound; }
    std::mt19937 random_;
};

bool finite(float value) { return std::isfinite(value); }

// A deform keeps its motion within the bound that culling allows for and moves a vertex to finite
// places at any time.
void checkDeform(const VertexDeform& deform)
{
    ASSERT_LE(deform.reach(), mostDeformReach);
    ASSERT_TRUE(finite(deform.spread));
    VertexBuffer buffer(1, VertexBuffer::LEVEL);
    for (double seconds : {0.0, 0.37, 1e6}) {
        buffer.x[0] = 1000, buffer.y[0] = -2000, buffer.z[0] = 300;
        buffer.nx[0] = 0, buffer.ny[0] = 0.6f, buffer.nz[0] = 0.8f;
        buffer.u[0] = 0.5f;
        deformVertices(deform, buffer, 0, 1, seconds);
        for (float value : {buffer.x[0], buffer.y[0], buffer.z[0]})
            ASSERT_TRUE(finite(value));
        ASSERT_LE(std::fabs(buffer.z[0] - 300), mostDeformReach);
    }
}

void checkDefinitions(const std::string& text, const std::vector<ShaderDefinition>& definitions)
{
    std::size_t braces = 0;
    for (char c : text)
        braces += c == '{';
    std::size_t stages = 0;
    for (const ShaderDefinition& d : definitions) {
        ASSERT_TRUE(finite(d.cloudHeight) && d.cloudHeight > 0);
        ASSERT_TRUE(finite(d.sort));
        ASSERT_GE(d.line, 1);
        for (const VertexDeform& deform : d.deforms)
            checkDeform(deform);
        for (const ShaderStage& stage : d.stages) {
            ++stages;
            ASSERT_TRUE(finite(stage.framesPerSecond) && stage.framesPerSecond >= 0);
            ASSERT_LE(stage.images.size(), 8u);
            for (const TextureMotion& motion : stage.motions)
                for (float value : motion.values)
                    ASSERT_TRUE(finite(value));
            for (double seconds : {0.0, 0.37, 1e6}) {
                int frame = animationFrame(stage, seconds);
                ASSERT_GE(frame, 0);
                ASSERT_LE(frame, 7);
                TextureMotionNow now = textureMotionAt(stage, seconds);
                for (float entry : now.matrix)
                    ASSERT_FALSE(std::isnan(entry));
                ASSERT_FALSE(std::isnan(now.turbulencePhase));
            }
        }
    }
    // Every shader and every stage begins at a brace of the text.
    ASSERT_LE(definitions.size() + stages, braces);
}

TEST(ShaderScriptFuzzTest, DamagedScriptsParseIntoBoundedFiniteDefinitions)
{
    ScratchDirectory scratch;  // the parser logs what it passes over
    Mutator mutator(20261221);
    const std::string seed = seedScript;
    std::string text = seed;
    const int count = iterations(1500);
    for (int i = 0; i < count; ++i) {
        // Mutations pile up for a while, then start again from the whole script.
        text = mutator.mutate(i % 8 == 0 ? seed : text);
        std::vector<ShaderDefinition> definitions = parseShaderScript(text.data(), text.size(), "fuzz.shader");
        checkDefinitions(text, definitions);
        if (HasFatalFailure()) {
            ADD_FAILURE() << "input " << i << ":\n" << text.substr(0, 2000);
            return;
        }
    }
}

}  // namespace
