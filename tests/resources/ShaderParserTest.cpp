// The shader script parser: what each construct of the language turns into, and how far a
// broken script is kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "ScratchDirectory.h"
#include "resources/ShaderParser.h"

namespace {

// A compact, canonical account of a definition: name, the properties that differ from their
// defaults, then each stage.
std::string describe(const ShaderDefinition& d)
{
    // The stream keeps its default six significant digits, so a float such as 0.1f prints as 0.1
    // and 1e-30f as 1e-30. The expected strings in parseCases rely on this rounding.
    std::ostringstream out;
    out << d.name << "@" << d.line;
    if (d.surface)
        out << " surface=" << d.surface;
    // Front is the default side and stays unprinted, so a shader with a rejected side ("cull
    // sideways") reads like one without a cull line. A value that is neither front nor back prints
    // as "none", which is what "cull disable" gives.
    if (d.cull != ShaderDefinition::CULL_FRONT)
        out << " cull=" << (d.cull == ShaderDefinition::CULL_BACK ? "back" : "none");
    if (d.sort != 0)
        out << " sort=" << d.sort;
    // The flag decides, not the values: "skyparms" without arguments still sets it and prints the
    // defaults as sky=-,128,-.
    if (d.hasSky)
        out << " sky=" << d.farBox << "," << d.cloudHeight << "," << d.nearBox;
    // Indexed by f.kind, so the names must stand in the order of the kinds in VertexDeform. A new
    // kind needs a name here too, or the lookup below reads past the end of the array.
    static const char* const deformKinds[] = {"wave", "move", "bulge", "autosprite", "autosprite2"};
    for (const VertexDeform& f : d.deforms) {
        out << " " << deformKinds[f.kind];
        // The spread is the reciprocal of the number in the script: "wave 100" prints as 0.01. A
        // divisor of 0 is logged and shows up as 1e-30, so it stays finite.
        if (f.kind == VertexDeform::WAVE)
            out << "(" << f.spread << ";";
        else if (f.kind == VertexDeform::MOVE)
            out << "(" << f.direction[0] << "," << f.direction[1] << "," << f.direction[2] << ";";
        else if (f.kind == VertexDeform::BULGE)
            out << "(" << f.bulgeWidth << "," << f.bulgeHeight << "," << f.bulgeSpeed << ")";
        // Wave and move share the wave part, which also closes the parenthesis opened above. "wave
        // 100 sin 3 2 .5 3" becomes wave(0.01;0:3,2,0.5,3): the spread, the number of the
        // function, then base, amplitude, phase and frequency.
        if (f.kind == VertexDeform::WAVE || f.kind == VertexDeform::MOVE)
            out << int(f.wave.function) << ":" << f.wave.base << "," << f.wave.amplitude << "," << f.wave.phase << ","
                << f.wave.frequency << ")";
    }
    // These follow the drawn deforms whatever their place in the script, because the two lists are
    // separate and their relative order is not recorded here.
    for (const std::string& kind : d.deformsLeftOut)
        out << " undrawn:" << kind;
    for (const ShaderStage& s : d.stages) {
        out << " {";
        // The flags stand apart from the image list: "map $lightmap" sets the flag and adds no
        // image, so such a stage prints as {$lightmap}. A stage whose map line was rejected prints
        // as {}.
        if (s.lightmap)
            out << "$lightmap";
        if (s.whiteImage)
            out << "$white";
        if (s.clamp)
            out << "clamp:";
        for (std::size_t i = 0; i < s.images.size(); ++i)
            out << (i ? "," : "") << s.images[i];
        if (s.framesPerSecond != 0)
            out << " fps=" << s.framesPerSecond;
        if (s.blends())
            out << " blend=" << s.blendSource << "+" << s.blendDestination;
        // Motions are applied in sequence, so their order in the script is part of the result. The
        // number after "tc" is the value of the kind, which ties the expected strings to the enum
        // order: scroll 0, scale 1, rotate 2, stretch 3, turb 4, transform 5. Of the plain values
        // just the first two are printed, so "transform 1 0 0 1 0.5 0" reads tc5(1,0) and "rotate
        // 30" reads tc2(30,0).
        for (const TextureMotion& m : s.motions) {
            out << " tc" << int(m.kind) << "(";
            if (m.kind == TextureMotion::STRETCH || m.kind == TextureMotion::TURB)
                out << int(m.wave.function) << ":" << m.wave.base << "," << m.wave.amplitude << "," << m.wave.phase
                    << "," << m.wave.frequency;
            else
                out << m.values[0] << "," << m.values[1];
            out << ")";
        }
        out << "}";
    }
    return out.str();
}

// The text goes to the parser as pointer and length, so zero bytes inside it count as input
// instead of ending it. A description holds at least "@" and a line number, so the joined string
// is empty just before the first shader, and " | " lands strictly between shaders.
std::string describeAll(const std::string& text)
{
    std::string all;
    for (const ShaderDefinition& d : parseShaderScript(text.data(), text.size(), "test.shader"))
        all += (all.empty() ? "" : " | ") + describe(d);
    return all;
}

// One script with its outcome. The text is a std::string because one case contains a zero byte,
// which a plain literal would cut off; that case passes its length of 20 explicitly.
struct ParseCase {
    const char* what;
    std::string text;
    const char* expected;  // describeAll of the text
    const char* logged;    // text the debug log must contain; null: nothing logged
};

const ParseCase parseCases[] = {
    {"stages with their images",
     "textures/a/wall\n{\n\t{\n\t\tmap $lightmap\n\t}\n\t{\n\t\tmap textures/a/w.tga\n"
     "\t\tblendFunc GL_DST_COLOR GL_ZERO\n\t}\n}\n",
     "textures/a/wall@1 {$lightmap} {textures/a/w.tga blend=gl_dst_color+gl_zero}", nullptr},
    {"names and keywords in any case", "Textures/B/Floor { SurfaceParm NoDraw\n CULL Disable { MAP $WhiteImage } }",
     "textures/b/floor@1 surface=1 cull=none {$white}", nullptr},
    {"comments of both kinds", "// a { comment }\na /* {\n} */ { // }\n{ map x.tga // y.tga\n} }", "a@2 {x.tga}",
     nullptr},
    {"a line break ends the arguments", "s {\n{\nmap\nx.tga\n}\n}", "s@1 {}", "line 3: map lacks its arguments"},
    {"surface parameters add up",
     "p { surfaceparm sky\nsurfaceparm nolightmap\nsurfaceparm trans\n"
     "surfaceparm nomarks }",
     "p@1 surface=14", nullptr},
    {"sky parameters", "k { skyParms env/space/s 512 - }", "k@1 sky=env/space/s,512,-", nullptr},
    {"sky without a cloud height", "k { skyparms full - - }", "k@1 sky=full,128,-", nullptr},
    {"sky with a bad cloud height", "k { skyparms - abc - }", "k@1 sky=-,128,-", "not a number"},
    {"sky without arguments", "k { skyparms }", "k@1 sky=-,128,-", "lacks some of its three arguments"},
    {"cull back and sort by class and number", "c { cull back\nsort additive }\nd { sort 12 }",
     "c@1 cull=back sort=9 | d@3 sort=12", nullptr},
    {"unknown cull side", "c { cull sideways }", "c@1", "unknown side"},
    {"clampMap", "m { { clampmap gfx/2d/m.tga } }", "m@1 {clamp:gfx/2d/m.tga}", nullptr},
    {"animMap", "f { { animMap 8 a.tga b.tga c.tga\nblendfunc add } }",
     "f@1 {a.tga,b.tga,c.tga fps=8 blend=gl_one+gl_one}", nullptr},
    {"animMap without images", "f { { animmap 5 } }", "f@1 {}", "lacks its images"},
    {"animMap of frequency 0", "f { { animmap 0 a.tga b.tga } }", "f@1 {a.tga,b.tga}", "not above 0"},
    {"animMap of frequency NaN", "f { { animmap nan a.tga b.tga } }", "f@1 {a.tga,b.tga}", "not a number"},
    {"animMap of more than 8 images", "f { { animmap 1 1 2 3 4 5 6 7 8 9 10 } }", "f@1 {1,2,3,4,5,6,7,8 fps=1}",
     "more than 8 images"},
    {"blend shorthands", "b { { map a\nblendfunc filter } { map b\nblendFunc blend } }",
     "b@1 {a blend=gl_dst_color+gl_zero} {b blend=gl_src_alpha+gl_one_minus_src_alpha}", nullptr},
    {"unknown blend word", "b { { map a\nblendfunc sideways } }", "b@1 {a}", "unknown blend"},
    {"texture motions in order",
     "t { { map a\ntcMod scroll 0.5 -1\ntcmod scale 2 3\ntcMod rotate 30\n"
     "tcMod stretch sin 1 0.5 0 2\ntcMod turb 0 0.25 0.5 1\ntcmod transform 1 0 0 1 0.5 0 } }",
     "t@1 {a tc0(0.5,-1) tc1(2,3) tc2(30,0) tc3(0:1,0.5,0,2) tc4(0:0,0.25,0.5,1) tc5(1,0)}", nullptr},
    {"turb with a wave word", "t { { map a\ntcmod turb sin 0 .1 0 .5 } }", "t@1 {a tc4(0:0,0.1,0,0.5)}", nullptr},
    {"motion with a bad number", "t { { map a\ntcMod scroll 1 x } }", "t@1 {a}", "line 2: tcmod has an argument"},
    {"motion without numbers", "t { { map a\ntcMod rotate } }", "t@1 {a}", "lacks a number"},
    {"stretch with an unknown wave", "t { { map a\ntcMod stretch wobble 1 1 0 1 } }", "t@1 {a}", "unknown wave"},
    {"quoted names", "\"q name\" { { map \"a b.tga\" } }", "q name@1 {a b.tga}", nullptr},
    {"zero and control bytes are blanks", std::string("x\x01{\x00{ map a\x02.tga } }", 20), "x@1 {a}", nullptr},
    {"high bytes make words", "\xff\xfe { }", "\xff\xfe@1", nullptr},
    {"a shader left open keeps the ones before", "one { }\ntwo {\n{ map a }\n", "one@1",
     "cannot be parsed from line 2 on (the shader is not closed)"},
    {"a stage left open", "one { }\ntwo {\n {\nmap a\n", "one@1",
     "cannot be parsed from line 3 on (the stage is not closed)"},
    {"a brace nested inside a stage", "one { }\ntwo { { {\n} } }\nthree { }", "one@1",
     "cannot be parsed from line 2 on (a brace inside a stage)"},
    {"a closing brace outside any shader", "one { }\n}\nthree { }", "one@1", "line 2 on (a brace outside any shader)"},
    {"a name without a body", "one { }\ntwo\nthree { }", "one@1", "line 3 on ('{' expected"},
    {"a name at the end", "one { }\ntwo", "one@1", "line 2 on (a shader name without its body)"},
    {"an unclosed block comment ends the text", "one { } /* two { }", "one@1", nullptr},
    {"unknown keywords are kept, not errors",
     "u { q3map_sun 1 2 3\nfogparms ( 1 1 1 ) 500 { map a "
     "rgbGen wave sin 0 1 0 1 } }",
     "u@1 {a}", nullptr},
    {"deforms in the order written",
     "d { deformVertexes autosprite\ndeformvertexes wave 100 sin 3 2 .5 3\n"
     "DeformVertexes Move 0 0 32 sawtooth 0 1 0.25 0.5\ndeformVertexes bulge 4 2 0.75\n"
     "deformVertexes autoSprite2\n{ map a } }",
     "d@1 autosprite wave(0.01;0:3,2,0.5,3) move(0,0,32;3:0,1,0.25,0.5) bulge(4,2,0.75) autosprite2 {a}", nullptr},
    {"deform kinds this renderer leaves out are noted, not logged, while parsing",
     "d { deformVertexes normal 0.1 1\ndeformVertexes text3\ndeformVertexes projectionShadow\n"
     "deformVertexes wobble 1 2 }",
     "d@1 undrawn:normal undrawn:text3 undrawn:projectionshadow undrawn:wobble", nullptr},
    {"a deform without its kind", "d { deformVertexes\n}", "d@1", "deformvertexes lacks its arguments"},
    {"a wave deform with too few arguments", "d { deformVertexes wave 100 sin 3 2 }", "d@1",
     "deformvertexes lacks some of its arguments"},
    {"a move deform with too few arguments", "d { deformVertexes move 0 0 1 sin 0 1 0 }", "d@1",
     "deformvertexes lacks some of its arguments"},
    {"a deform amplitude that is not a number", "d { deformVertexes wave 100 sin nan 1 0 1 }", "d@1",
     "not a number"},
    {"a deform with an unknown wave", "d { deformVertexes move 0 0 1 wobble 0 1 0 1 }", "d@1", "unknown wave"},
    {"a deform amplitude beyond any surface's motion", "d { deformVertexes move 0 0 1 sin 0 1e30 0 1 }", "d@1",
     "farther than any surface moves"},
    {"a huge move direction", "d { deformVertexes move 1e20 1e20 0 sin 1 0 0 1 }", "d@1",
     "farther than any surface moves"},
    {"a wave deform dividing by 0", "d { deformVertexes wave 0 sin 1 0 0 1 }", "d@1 wave(1e-30;0:1,0,0,1)",
     "divides by 0"},
    {"an empty text", "", "", nullptr},
};

class ShaderParserTest : public ::testing::TestWithParam<ParseCase> {
protected:
    // As a member it lives as long as the fixture, which is built anew for each case, so it spans
    // both the parse and the reading of the log.
    ScratchDirectory scratch;
};

TEST_P(ShaderParserTest, ParsesIntoTheExpectedDefinitions)
{
    const ParseCase& c = GetParam();
    // Has to come before the parse, so that the log read below holds this case's messages and no
    // older ones. The result is ignored because there may be no file to remove.
    std::remove("DebugLog.txt");
    EXPECT_EQ(describeAll(c.text), c.expected) << c.what;
    std::string log = readText("DebugLog.txt");
    // A substring is enough here, which leaves the wording around it free to change. A case
    // without an expected message requires an empty log, so a new warning on valid input fails the
    // test.
    if (c.logged)
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << "\nlog: " << log;
    else
        EXPECT_EQ(log, "") << c.what;
}

// The generated test names carry just an index into the table, which is why the assertions above
// print c.what.
INSTANTIATE_TEST_SUITE_P(Cases, ShaderParserTest, ::testing::ValuesIn(parseCases));

TEST(ShaderParserKeywordsTest, EveryLineIsKeptWithItsKeywordInLowerCaseAndItsArgumentsAsWritten)
{
    std::string text = "s\n{\nQER_EditorImage Textures/S.TGA\n{\nmap a.tga\nrgbGen Wave SIN 0 1 0 1\n}\n}\n";
    std::vector<ShaderDefinition> parsed = parseShaderScript(text.data(), text.size(), "k.shader");
    ASSERT_EQ(parsed.size(), 1u);
    const ShaderDefinition& s = parsed[0];
    EXPECT_EQ(s.script, "k.shader");
    // The map and rgbGen lines belong to the stage and must not appear in the shader's own list,
    // so one entry remains.
    ASSERT_EQ(s.keywords.size(), 1u);
    EXPECT_EQ(s.keywords[0].words, (std::vector<std::string>{"qer_editorimage", "Textures/S.TGA"}));
    EXPECT_EQ(s.keywords[0].line, 3);
    ASSERT_EQ(s.stages.size(), 1u);
    // Interpreted keywords are kept as well as unknown ones: map is entry 0 although it also set
    // the image, and rgbgen is entry 1.
    ASSERT_EQ(s.stages[0].keywords.size(), 2u);
    EXPECT_EQ(s.stages[0].keywords[1].words, (std::vector<std::string>{"rgbgen", "Wave", "SIN", "0", "1", "0", "1"}));
    EXPECT_EQ(s.stages[0].keywords[1].line, 6);
}

TEST(ShaderParserKeywordsTest, LongLinesAndManyShadersParseInOnePass)
{
    // One argument of 1 << 20 characters, which must come back uncut, followed by 20000 one-line
    // shaders.
    std::string text = "long {\nq3map_x " + std::string(1 << 20, 'y') + "\n}\n";
    for (int i = 0; i < 20000; ++i)
        text += "s" + std::to_string(i) + " { { map a.tga } }\n";
    std::vector<ShaderDefinition> parsed = parseShaderScript(text.data(), text.size(), "big.shader");
    ASSERT_EQ(parsed.size(), 20001u);
    EXPECT_EQ(parsed[0].keywords[0].words[1].size(), std::size_t(1) << 20);
    EXPECT_EQ(parsed[20000].name, "s19999");
    EXPECT_EQ(parsed[20000].line, 20003);
}

TEST(ShaderParserKeywordsTest, AScriptOfTooManyItemsKeepsTheShadersBeforeTheLimit)
{
    ScratchDirectory scratch;
    std::string text = "first { { map a.tga } }\nsecond {\n";
    // Each of these lines counts as at least one item, so together with what came before them they
    // pass the limit inside the second shader. That shader is dropped unfinished, and the third is
    // not reached.
    for (std::size_t i = 0; i < shaderScriptItemLimit; ++i)
        text += "q3map_x\n";
    text += "}\nthird { }\n";
    std::vector<ShaderDefinition> parsed = parseShaderScript(text.data(), text.size(), "many.shader");
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].name, "first");
    EXPECT_NE(readText("DebugLog.txt").find("more shaders, stages, lines and words than a script may hold"),
              std::string::npos);
}

struct WaveCase {
    Wave::Function function;
    double seconds;
    double expected;
};

TEST(WaveTest, PeriodicFunctionsOverOnePeriod)
{
    // base 1, amplitude 2, phase 0.25, frequency 0.5: x = 0.25 + t / 2.
    const WaveCase cases[] = {
        {Wave::SIN, 0.0, 3.0},       {Wave::SIN, 1.0, -1.0},
        {Wave::TRIANGLE, 0.0, 3.0},  {Wave::TRIANGLE, 0.5, 1.0},
        {Wave::TRIANGLE, 1.0, -1.0}, {Wave::SQUARE, 0.0, 3.0},
        {Wave::SQUARE, 1.0, -1.0},   {Wave::SAWTOOTH, 0.0, 1.5},
        {Wave::SAWTOOTH, 1.5, 1.0},  {Wave::INVERSE_SAWTOOTH, 0.0, 2.5},
        {Wave::SIN, 4.0, 3.0},
    };
    for (const WaveCase& c : cases) {
        // The initialisers follow the member order function, base, amplitude, phase, frequency.
        Wave wave{c.function, 1.0f, 2.0f, 0.25f, 0.5f};
        // The result is base + amplitude * f(x), with whole periods dropped from x. Sine at 0 s
        // has x = 0.25, giving 1 + 2 * 1 = 3; at 4 s x = 2.25 gives the same. Sawtooth at 1.5 s
        // has x = 1, which wraps to 0 and leaves the base, 1.
        EXPECT_NEAR(wave.at(c.seconds), c.expected, 1e-5) << int(c.function) << " at " << c.seconds;
    }
    // With base 0 and amplitude 1 the noise must stay within -1 and 1. Asking twice for the same
    // time must give the same value, so a call may not advance a generator.
    Wave noise{Wave::NOISE, 0.0f, 1.0f, 0.0f, 3.0f};
    for (double t = 0; t < 10; t += 0.37) {
        EXPECT_LE(std::abs(noise.at(t)), 1.0);
        EXPECT_EQ(noise.at(t), noise.at(t));
    }
    // The product of frequency and time, about 3e68, overflows a float but fits a double. A double
    // of that size has no fractional part, so the sine sits at the start of a period and exactly
    // the base remains.
    Wave huge{Wave::SIN, 0.5f, 1.0f, 0.0f, 3e38f};
    EXPECT_EQ(huge.at(1e30), 0.5);
}

}  // namespace
