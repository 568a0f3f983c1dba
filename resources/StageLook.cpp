// The render modes and colour of each stage of a shader, from its parsed keywords.
#include "resources/StageLook.h"

#include <algorithm>
#include <cmath>

#include "app/LogFile.h"

namespace {

// A wave beyond this in base or amplitude stays at one end of 0 .. 1 nearly all the time.
constexpr float WAVE_LIMIT = 1000.0f;

struct BlendPair {
    const char* source;
    const char* destination;
    int blend;
};

// Both multiply rows give source times destination: one scales the source by the destination
// colour, the other the destination by the source colour.
const BlendPair exactPairs[] = {
    {"gl_one", "gl_zero", StageLook::OPAQUE},
    {"gl_one", "gl_one", StageLook::ADD},
    {"gl_dst_color", "gl_zero", StageLook::MULTIPLY},
    {"gl_zero", "gl_src_color", StageLook::MULTIPLY},
    {"gl_src_alpha", "gl_one_minus_src_alpha", StageLook::ALPHA_BLEND},
    {"gl_one", "gl_one_minus_src_alpha", StageLook::PREMULTIPLIED},
};

// Brings 1.7 to 1 and -0.2 to 0. The self-comparison fails only for a value that is not a number,
// which clamp would pass through unchanged.
float held(double value)
{
    if (!(value == value))
        return 1.0f;
    return float(std::clamp(value, 0.0, 1.0));
}

// A base or amplitude that is not a number fails the comparison too, so it counts as out of range.
bool waveInRange(const Wave& wave)
{
    return std::fabs(wave.base) <= WAVE_LIMIT && std::fabs(wave.amplitude) <= WAVE_LIMIT;
}

// An absent function and an unrecognised one both give ALPHA_ALL; the flag tells them apart so
// that only the second is logged.
int alphaTestOf(const ShaderStage& stage, bool& unknown)
{
    unknown = false;
    if (stage.alphaFunction.empty())
        return StageLook::ALPHA_ALL;
    if (stage.alphaFunction == "gt0")
        return StageLook::ALPHA_GT0;
    if (stage.alphaFunction == "lt128")
        return StageLook::ALPHA_LT128;
    if (stage.alphaFunction == "ge128")
        return StageLook::ALPHA_GE128;
    unknown = true;
    return StageLook::ALPHA_ALL;
}

StageLook::ColourSource sourceOf(const StageColour& colour)
{
    switch (colour.source) {
    case StageColour::CONSTANT:
        return StageLook::CONSTANT;
    case StageColour::WAVE:
        return StageLook::WAVE;
    case StageColour::VERTEX:
        return StageLook::VERTEX;
    case StageColour::ONE_MINUS_VERTEX:
        return StageLook::ONE_MINUS_VERTEX;
    default:
        return StageLook::IDENTITY;
    }
}

}  // namespace

// On a miss, blend keeps the caller's value, so the result must be tested before blend is relied
// on.
bool exactBlend(const std::string& source, const std::string& destination, int& blend)
{
    for (const BlendPair& pair : exactPairs)
        if (source == pair.source && destination == pair.destination) {
            blend = pair.blend;
            return true;
        }
    return false;
}

// The destination factor decides most: kept whole (add), scaled by the source colour or the
// destination colour on the source side (multiply), or scaled by an alpha (blend).
int nearestBlend(const std::string& source, const std::string& destination)
{
    int blend = StageLook::OPAQUE;
    if (exactBlend(source, destination, blend))
        return blend;
    // The order of the tests matters: "gl_dst_color" with "gl_one" adds, because the destination
    // is looked at before the source factor could select multiply.
    if (destination == "gl_one")
        return StageLook::ADD;
    if (destination == "gl_src_color" || destination == "gl_one_minus_src_color" || source == "gl_dst_color" ||
        source == "gl_one_minus_dst_color")
        return StageLook::MULTIPLY;
    // With the destination discarded, a source factor such as "gl_src_alpha" is ignored and the
    // stage is drawn opaque.
    if (destination == "gl_zero")
        return StageLook::OPAQUE;
    if (source == "gl_one")
        return StageLook::PREMULTIPLIED;
    return StageLook::ALPHA_BLEND;
}

// Looks at constants and waves only; sources taken from the vertices are reported by fromVertices.
bool StageLook::coloured() const { return rgb == CONSTANT || rgb == WAVE || alpha == CONSTANT || alpha == WAVE; }

bool StageLook::fromVertices() const
{
    return rgb == VERTEX || rgb == ONE_MINUS_VERTEX || alpha == VERTEX || alpha == ONE_MINUS_VERTEX;
}

namespace {

// These weights pair with the offsets from colourAt, so both functions must treat a source alike.
float weightOf(StageLook::ColourSource source)
{
    return source == StageLook::VERTEX ? 1.0f : source == StageLook::ONE_MINUS_VERTEX ? -1.0f : 0.0f;
}

}  // namespace

void StageLook::vertexWeights(float bgra[4]) const
{
    bgra[0] = bgra[1] = bgra[2] = weightOf(rgb);
    bgra[3] = weightOf(alpha);
}

// Gives the part of the colour that does not depend on the vertices. VERTEX starts from 0, while
// ONE_MINUS_VERTEX keeps the initial 1: with weight -1, a vertex value of 0.25 becomes 1 - 0.25 =
// 0.75.
void StageLook::colourAt(double seconds, float bgra[4]) const
{
    float red = 1.0f, green = 1.0f, blue = 1.0f, a = 1.0f;
    if (rgb == VERTEX) {
        red = green = blue = 0.0f;
    } else if (rgb == CONSTANT) {
        red = held(rgbConstant[0]);
        green = held(rgbConstant[1]);
        blue = held(rgbConstant[2]);
    } else if (rgb == WAVE) {
        red = green = blue = held(rgbWave.at(seconds));
    }
    if (alpha == VERTEX)
        a = 0.0f;
    else if (alpha == CONSTANT)
        a = held(alphaConstant);
    else if (alpha == WAVE)
        a = held(alphaWave.at(seconds));
    bgra[0] = blue;
    bgra[1] = green;
    bgra[2] = red;
    bgra[3] = a;
}

// Adds one look for each stage, even where a keyword was not understood, so an index into
// shader.stages also fits the result; prepareStages depends on this.
std::vector<StageLook> readStageLooks(const ShaderDefinition& shader)
{
    std::vector<StageLook> looks;
    bool approximated = false, unknownTest = false, wideWave = false;
    for (const ShaderStage& stage : shader.stages) {
        StageLook look;
        bool unknown = false;
        look.alphaTest = alphaTestOf(stage, unknown);
        unknownTest = unknownTest || unknown;
        // A stage that does not blend keeps the default OPAQUE. For the others exactBlend writes
        // the mode itself, and only a miss goes on to nearestBlend.
        if (stage.blends() && !exactBlend(stage.blendSource, stage.blendDestination, look.blend)) {
            look.blend = nearestBlend(stage.blendSource, stage.blendDestination);
            approximated = true;
        }
        // Needs the final blend mode, so it must follow the choice above. A pair that ends as
        // OPAQUE writes depth even without the keyword.
        look.depthWrite = look.blend == StageLook::OPAQUE || stage.depthWrite;
        look.depthEqual = stage.depthEqual;
        look.environment = stage.environment;
        look.lightmapCoordinates = stage.lightmapCoordinates;
        look.clamp = stage.clamp;
        look.rgb = sourceOf(stage.rgbGen);
        std::copy(stage.rgbGen.constant, stage.rgbGen.constant + 3, look.rgbConstant);
        look.rgbWave = stage.rgbGen.wave;
        look.alpha = sourceOf(stage.alphaGen);
        // Alpha has a single constant, held in the first element.
        look.alphaConstant = stage.alphaGen.constant[0];
        look.alphaWave = stage.alphaGen.wave;
        // The waves are only checked here and stored unchanged; colourAt limits their values when
        // it evaluates them.
        for (const Wave* wave : {&look.rgbWave, &look.alphaWave})
            wideWave = wideWave || !waveInRange(*wave);
        looks.push_back(look);
    }
    // Reported after the loop, so several affected stages still give one line of each kind.
    if (approximated)
        debugLog.write("Shader %.80s: a blendFunc pair is drawn with the nearest blend\n", shader.name.c_str());
    if (unknownTest)
        debugLog.write("Shader %.80s: an unknown alphaFunc is left out\n", shader.name.c_str());
    if (wideWave)
        debugLog.write("Shader %.80s: a colour wave far outside 0..1 is held in 0..1\n", shader.name.c_str());
    return looks;
}
