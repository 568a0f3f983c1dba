// One "deformVertexes" line of a shader as parsed: how the vertices of its surfaces move each
// frame before they are transformed.
#pragma once

#include "resources/Wave.h"

struct VertexDeform {
    enum Kind {
        WAVE,         // along the vertex normal by the wave, its phase shifted by (x + y + z) / DIV
        MOVE,         // along (x, y, z) by the wave, every vertex alike
        BULGE,        // along the normal by HEIGHT * sin(s * WIDTH + time * SPEED), s the image's
        AUTOSPRITE,   // each quad replaced by a square of the whole image facing the viewer
        AUTOSPRITE2,  // each long quad turned about its long axis to face the viewer
    };
    Kind kind = WAVE;
    Wave wave;                       // WAVE, MOVE
    float spread = 0.0f;             // WAVE: 1 / DIV, the phase added per unit of x + y + z
    float direction[3] = {0, 0, 0};  // MOVE
    float bulgeWidth = 0.0f;
    float bulgeHeight = 0.0f;
    float bulgeSpeed = 0.0f;

    bool movesQuads() const { return kind == AUTOSPRITE || kind == AUTOSPRITE2; }
    // The farthest this deform moves any vertex, in level units; 0 for the quad kinds, which turn
    // a quad about its centre and keep it within its corners' distance from there.
    float reach() const;
};

// Beyond any real surface's motion (the data moves sprites by a few hundred units at most); a
// deform that could move vertices farther is left out when parsed, which keeps the bounds that
// culling uses finite and meaningful.
constexpr float mostDeformReach = 4096.0f;
