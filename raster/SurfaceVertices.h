// What a triangle's material asks of its corners before they are clipped.
#pragma once

#include "raster/ScreenVertex.h"

class Material;
class Model;
class RenderContext;
class VertexBuffer;
struct MeshTriangle;
struct TextureMotionNow;
struct Vector;

// The triangle's material, or null when its index lies outside the owner's materials (binding
// reports that later, as before).
const Material* materialIfAny(const Model* owner, const MeshTriangle& triangle);

// Sets u, v, s of the three corners to their world-space positions minus the eye, which the
// clipper then carries to every corner of the clipped polygon (the sky's directions).
void carryDirectionsFromEye(const RenderContext& context, const VertexBuffer& positions, const MeshTriangle& triangle,
                            const Vector& eye, ScreenVertex& a, ScreenVertex& b, ScreenVertex& c);

// Moves u, v of the three corners by the material's texture motion of this frame; the wobble of
// turbulence depends on each corner's position.
void moveTextureCoordinates(const TextureMotionNow& motion, const VertexBuffer& positions, const MeshTriangle& triangle,
                            ScreenVertex& a, ScreenVertex& b, ScreenVertex& c);
