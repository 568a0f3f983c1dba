// One shader of the scripts as parsed: its surface properties and its stages, with the keywords
// the renderer draws by already interpreted and every keyword line kept as written for the rest.
#pragma once

#include <string>
#include <vector>

#include "resources/VertexDeform.h"
#include "resources/Wave.h"

// One "tcMod" line.
struct TextureMotion {
    enum Kind { SCROLL, SCALE, ROTATE, STRETCH, TURB, TRANSFORM };
    Kind kind = SCROLL;
    // scroll: s, t per second; scale: s, t; rotate: degrees per second;
    // transform: m00 m01 m10 m11 t0 t1.
    float values[6] = {0, 0, 0, 0, 0, 0};
    Wave wave;  // stretch; turb uses base, amplitude, phase and frequency
};

// One keyword line as written: the keyword in lower case, then its arguments.
struct KeywordLine {
    std::vector<std::string> words;
    int line = 0;
};

// rgbGen or alphaGen: where a stage's colour or alpha comes from.
struct StageColour {
    enum Source { IDENTITY, IDENTITY_LIGHTING, VERTEX, ONE_MINUS_VERTEX, CONSTANT, WAVE, OTHER };
    Source source = IDENTITY;
    float constant[3] = {1.0f, 1.0f, 1.0f};  // rgbGen const: red, green, blue; alphaGen const: [0]
    Wave wave;
};

struct ShaderStage {
    // map / clampMap: one image; animMap: its frames. Names as written, extension included.
    std::vector<std::string> images;
    bool clamp = false;
    bool lightmap = false;         // map $lightmap
    bool whiteImage = false;       // map $whiteimage
    float framesPerSecond = 0.0f;  // animMap; 0 for a still image
    // blendFunc as its two factors in lower case ("gl_one", "gl_zero"); empty without one.
    std::string blendSource;
    std::string blendDestination;
    std::string alphaFunction;  // alphaFunc in lower case ("gt0", "lt128", "ge128"); empty without
    bool depthWrite = false;    // the depthWrite keyword
    bool depthEqual = false;    // depthFunc equal
    bool environment = false;   // tcGen environment
    bool lightmapCoordinates = false;  // tcGen lightmap: the lightmap's coordinates for the image
    bool detail = false;        // a detail layer, drawn only where asked for (never here)
    StageColour rgbGen;
    StageColour alphaGen;
    std::vector<TextureMotion> motions;  // tcMod lines in the order written
    std::vector<KeywordLine> keywords;   // every line of the stage

    bool isAnimated() const { return framesPerSecond > 0.0f && images.size() > 1; }
    bool blends() const { return !blendSource.empty(); }
};

struct ShaderDefinition {
    enum Surface { NODRAW = 1, SKY = 2, NOLIGHTMAP = 4, TRANS = 8 };
    enum Cull { CULL_FRONT, CULL_BACK, CULL_NONE };

    std::string name;    // lower case
    std::string script;  // where it was defined
    int line = 0;
    int surface = 0;  // Surface bits of its surfaceparm lines
    Cull cull = CULL_FRONT;
    float sort = 0.0f;  // 0: not given
    // skyParms FARBOX CLOUDHEIGHT NEARBOX ("-" for none).
    bool hasSky = false;
    std::string farBox;
    float cloudHeight = 128.0f;
    std::string nearBox;
    std::vector<ShaderStage> stages;
    std::vector<VertexDeform> deforms;  // deformVertexes lines this renderer moves vertices by, in order
    std::vector<std::string> deformsLeftOut;  // the kinds of the other deformVertexes lines (normal, text0)
    std::vector<KeywordLine> keywords;  // every global line

    bool has(Surface bit) const { return (surface & bit) != 0; }
    bool hasLightmapStage() const { return lightmapStage() >= 0; }
    // The index of the first $lightmap stage, or -1.
    int lightmapStage() const;
    // The first stage that draws an image of its own (not $lightmap or $whiteimage), or null.
    const ShaderStage* firstImageStage() const;
};
