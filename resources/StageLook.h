// How one stage of a shader is drawn: the modes its keyword lines ask for (alpha test, blend,
// depth) and where its colour comes from.
#pragma once

#include <vector>

#include "resources/ShaderDefinition.h"

struct StageLook {
    // The values are those of the rasterizer's modes of the same names.
    enum AlphaTest { ALPHA_ALL = 0, ALPHA_GT0 = 1, ALPHA_LT128 = 2, ALPHA_GE128 = 3 };
    enum Blend { OPAQUE = 0, ADD = 1, MULTIPLY = 2, ALPHA_BLEND = 3, PREMULTIPLIED = 4 };
    // Identity: 1.0 (identityLighting too: no overbright is applied); vertex: the vertices'
    // colours (exactVertex too, for the same reason); one minus vertex: 1 less those.
    enum ColourSource { IDENTITY, CONSTANT, WAVE, VERTEX, ONE_MINUS_VERTEX };

    int alphaTest = ALPHA_ALL;
    int blend = OPAQUE;
    bool depthWrite = true;    // blended stages only with the depthWrite keyword
    bool depthEqual = false;   // depthFunc equal
    bool environment = false;          // tcGen environment: coordinates from the reflected view
    bool lightmapCoordinates = false;  // tcGen lightmap: the lightmap's coordinates
    bool clamp = false;                // clampMap: coordinates held to the image's edges
    // A clampMap image whose edge texels change nothing visible in the stage's blend (within
    // EMPTY_EDGE of nothing per channel): pixels whose coordinates fall beyond the image need no
    // drawing. Set when the image is loaded.
    bool emptyBeyondImage = false;
    static constexpr int EMPTY_EDGE = 4;
    ColourSource rgb = IDENTITY;
    float rgbConstant[3] = {1.0f, 1.0f, 1.0f};  // red, green, blue
    Wave rgbWave;
    ColourSource alpha = IDENTITY;
    float alphaConstant = 1.0f;
    Wave alphaWave;

    // False when colour and alpha are 1 at every moment, whatever the vertices carry.
    bool coloured() const;
    // True when colour or alpha comes from the vertices.
    bool fromVertices() const;
    // Blue, green, red, alpha at the time, each held in 0 .. 1 (a value that is not a number
    // counts as 1). A channel that comes from the vertices is vertex * weight + this value.
    void colourAt(double seconds, float bgra[4]) const;
    // The weight of the vertices' channel in blue, green, red, alpha: 1 (vertex), -1 (one minus
    // vertex) or 0 (not from the vertices).
    void vertexWeights(float bgra[4]) const;
};

// The looks of the shader's stages, in stage order. A blend pair this renderer has no mode for
// becomes the nearest one and a wave that can leave 0 .. 1 by far is held there; each logs one
// line per shader.
std::vector<StageLook> readStageLooks(const ShaderDefinition& shader);

// The blend mode of a blendFunc factor pair (lower case); unknown when no mode matches exactly.
bool exactBlend(const std::string& source, const std::string& destination, int& blend);
// The mode nearest to any factor pair, unknown words included.
int nearestBlend(const std::string& source, const std::string& destination);
