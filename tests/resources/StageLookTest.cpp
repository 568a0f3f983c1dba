// The render modes and colours read from a shader's stages: blend pairs to modes (exact and
// nearest), alpha tests, depth keywords, stage colours, and one logged line per shader for what
// is approximated.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ScratchDirectory.h"
#include "resources/ShaderParser.h"
#include "resources/StageLook.h"

namespace {

// Parses shader text and checks the look read for each stage. looksOf carries a script through
// parseShaderScript and readStageLooks, and the tests compare the resulting fields or ask colourAt
// for a colour at a given time. Approximations show up in DebugLog.txt, so the logging test sets
// up its scratch directory before it parses.
std::vector<StageLook> looksOf(const std::string& text)
{
    std::vector<ShaderDefinition> shaders = parseShaderScript(text.data(), text.size(), "t.shader");
    EXPECT_EQ(shaders.size(), 1u);
    // The EXPECT_ above does not stop the function, so an empty result is handled here instead of
    // indexing shaders[0].
    return shaders.empty() ? std::vector<StageLook>{} : readStageLooks(shaders[0]);
}

int countOf(const std::string& text, const std::string& part)
{
    int n = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(StageLook, BlendPairsBecomeTheirModeOrTheNearest)
{
    struct Case {
        const char* words;
        int blend;
    };
    // The words are matched without regard to case, and the short names mean the same as their
    // pairs: "add" is GL_ONE GL_ONE. A pair of unknown words falls back to ALPHA_BLEND.
    const Case cases[] = {
        {"add", StageLook::ADD},
        {"filter", StageLook::MULTIPLY},
        {"blend", StageLook::ALPHA_BLEND},
        {"GL_ONE GL_ONE", StageLook::ADD},
        {"gl_dst_color gl_zero", StageLook::MULTIPLY},
        {"GL_ZERO GL_SRC_COLOR", StageLook::MULTIPLY},
        {"gl_src_alpha gl_one_minus_src_alpha", StageLook::ALPHA_BLEND},
        {"gl_one gl_one_minus_src_alpha", StageLook::PREMULTIPLIED},
        {"gl_one gl_zero", StageLook::OPAQUE},
        // nearest: the destination kept whole is an addition, a colour factor a product
        {"gl_src_alpha gl_one", StageLook::ADD},
        {"gl_dst_color gl_one", StageLook::ADD},
        {"gl_dst_color gl_src_color", StageLook::MULTIPLY},
        {"gl_one_minus_dst_color gl_zero", StageLook::MULTIPLY},
        {"gl_src_alpha gl_src_alpha", StageLook::ALPHA_BLEND},
        {"gl_one gl_one_minus_dst_alpha", StageLook::PREMULTIPLIED},
        {"sideways backwards", StageLook::ALPHA_BLEND},
    };
    for (const Case& c : cases) {
        std::vector<StageLook> looks = looksOf(std::string("s { { map a\nblendFunc ") + c.words + " } }");
        ASSERT_EQ(looks.size(), 1u) << c.words;
        EXPECT_EQ(looks[0].blend, c.blend) << c.words;
        // The scripts have no depthWrite keyword, so this checks the default. "gl_one gl_zero"
        // names a blend yet replaces the destination, so it writes depth like a stage without one.
        EXPECT_EQ(looks[0].depthWrite, c.blend == StageLook::OPAQUE) << c.words << ": a blended stage writes no depth";
    }
}

TEST(StageLook, AlphaTestsDepthKeywordsAndColourSources)
{
    // One stage per group of keywords, with blendFunc and alphaFunc spelt in mixed case on
    // purpose.
    std::vector<StageLook> looks = looksOf(
        "s {\n"
        "{ map a\nalphaFunc GE128\ndepthWrite }\n"
        "{ map b\nblendfunc add\ndepthWrite\nrgbGen const ( 0.25 0.5 2 ) }\n"
        "{ map c\nblendfunc blend\nalphaFunc lt128\ndepthFunc equal\nalphaGen const 0.5 }\n"
        "{ map d\nalphafunc gt0\nrgbGen identityLighting\ntcGen environment }\n"
        "{ map e\nrgbGen vertex\nalphaFunc sometimes }\n"
        "}");
    ASSERT_EQ(looks.size(), 5u);
    EXPECT_EQ(looks[0].alphaTest, StageLook::ALPHA_GE128);
    EXPECT_TRUE(looks[0].depthWrite);
    // No rgbGen or alphaGen here, so there is no stage colour to apply.
    EXPECT_FALSE(looks[0].coloured());
    EXPECT_TRUE(looks[1].depthWrite) << "depthWrite turns it on for a blended stage";
    EXPECT_FALSE(looks[1].depthEqual);
    EXPECT_EQ(looks[2].alphaTest, StageLook::ALPHA_LT128);
    EXPECT_TRUE(looks[2].depthEqual);
    EXPECT_FALSE(looks[2].depthWrite);
    EXPECT_EQ(looks[3].alphaTest, StageLook::ALPHA_GT0);
    EXPECT_TRUE(looks[3].environment);
    EXPECT_FALSE(looks[3].coloured());
    EXPECT_EQ(looks[4].alphaTest, StageLook::ALPHA_ALL) << "an unknown alphaFunc tests nothing";
    EXPECT_EQ(looks[4].rgb, StageLook::VERTEX);
    // Vertex colours come from the surface, not from the stage, so coloured() is false though rgb
    // is VERTEX.
    EXPECT_FALSE(looks[4].coloured());

    float colour[4];
    // colourAt writes blue, green, red, alpha, while rgbGen const lists red first: ( 0.25 0.5 2 )
    // comes out as 1, 0.5, 0.25 with the 2 cut to 1. Alpha is 1 because the stage has no alphaGen.
    looks[1].colourAt(0.0, colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f) << "blue, held at 1";
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    EXPECT_FLOAT_EQ(colour[2], 0.25f);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
    looks[2].colourAt(0.0, colour);
    // Only alphaGen is given for this stage, so its colour channels stay at 1.
    EXPECT_FLOAT_EQ(colour[2], 1.0f);
    EXPECT_FLOAT_EQ(colour[3], 0.5f);
}

TEST(StageLook, WaveColoursMoveWithTimeAndStayInRange)
{
    // The sine has base 0.5, amplitude 0.5, phase 0 and one cycle per second. The square wave
    // swings to 1e30 either way, so its alpha must be held at 1 or 0.
    std::vector<StageLook> looks = looksOf(
        "s { { map a\nrgbGen wave sin 0.5 0.5 0 1\nalphaGen wave square 0 1e30 0 1 } }");
    ASSERT_EQ(looks.size(), 1u);
    ASSERT_TRUE(looks[0].coloured());
    struct Moment {
        double seconds;
        float grey, alpha;
    };
    // At 0.25 s the sine peaks, 0.5 + 0.5 = 1, and at 0.75 s it bottoms out at 0, when the square
    // wave is in its negative half. 2.25 s is two whole cycles later than 0.25 s and must give the
    // same colour.
    const Moment moments[] = {{0.0, 0.5f, 1.0f}, {0.25, 1.0f, 1.0f}, {0.75, 0.0f, 0.0f}, {2.25, 1.0f, 1.0f}};
    for (const Moment& m : moments) {
        float colour[4];
        looks[0].colourAt(m.seconds, colour);
        // The sine is rounded, so grey gets a tolerance; alpha is cut to exactly 0 or 1 and needs
        // none.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(colour[k], m.grey, 1e-5) << m.seconds << " s, channel " << k;
        EXPECT_FLOAT_EQ(colour[3], m.alpha) << m.seconds << " s";
    }
    // A time so large that the wave's argument is no longer a number leaves it at its base,
    // which is held in range too.
    float colour[4];
    // The bases are 0.5 for the colour and 0 for alpha.
    looks[0].colourAt(std::numeric_limits<double>::infinity(), colour);
    EXPECT_FLOAT_EQ(colour[0], 0.5f);
    EXPECT_FLOAT_EQ(colour[3], 0.0f);
}

TEST(StageLook, ApproximationsLogOneLinePerShader)
{
    ScratchDirectory scratch;
    // Two stages have inexact blend pairs and two have waves that are far too wide, so a count of
    // 1 for each message shows it is logged per shader. The NaN wave adds the third kind of line.
    std::vector<StageLook> looks = looksOf("odd {\n"
                                           "{ map a\nblendFunc gl_src_alpha gl_one }\n"
                                           "{ map b\nblendFunc gl_dst_color gl_src_color }\n"
                                           "{ map c\nrgbGen wave sin 0 1e9 0 1 }\n"
                                           "{ map d\nalphaGen wave sin 0 -1e9 0 1 }\n"
                                           "{ map e\nrgbGen wave sin nan 1 0 1 }\n"
                                           "}");
    ASSERT_EQ(looks.size(), 5u);
    EXPECT_EQ(looks[4].rgb, StageLook::IDENTITY) << "a wave with a NaN is left out";
    const std::string log = readText("DebugLog.txt");
    EXPECT_EQ(countOf(log, "odd: a blendFunc pair is drawn with the nearest blend"), 1) << log;
    EXPECT_EQ(countOf(log, "odd: a colour wave far outside 0..1 is held in 0..1"), 1) << log;
    EXPECT_EQ(countOf(log, "not a number"), 1) << log;

    // Exact pairs and waves in range log nothing.
    std::remove("DebugLog.txt");
    // The result is dropped because the log is what counts here. The old log is deleted first, so
    // text found below could only come from this call.
    looksOf("fine { { map a\nblendFunc add\nrgbGen wave triangle 0.2 0.8 0 3 } }");
    EXPECT_EQ(readText("DebugLog.txt"), "");
}

}  // namespace
