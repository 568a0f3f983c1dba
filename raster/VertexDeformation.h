// Moving the vertices of deformed faces for a frame: from the shapes as loaded, each deform of
// the face's shader in the order written.
#pragma once

#include <cstdint>

#include "math/Vector.h"

class Mesh;
class VertexBuffer;
struct DeformedFace;
struct Matrix;
struct SpriteQuad;
struct VertexDeform;

// The viewer in the mesh's own space: the eye and the unit axes of the view.
struct DeformView {
    Vector eye;
    Vector right;
    Vector forward;
    Vector up;
};

// The viewer of view matrix * model matrix (a rigid motion) and the eye in the mesh's space.
DeformView deformViewOf(const Matrix& viewTimesModel, const Vector& eye);

// Sets the vertices of every deformed face of the mesh to where its deforms put them at the time.
void deformMeshVertices(Mesh& mesh, const DeformView& view, double seconds);
// The same for the faces still to draw in the frame: a face whose stamp holds the frame was drawn
// completely by an earlier mesh and keeps the vertices it had.
void deformFacesToDraw(Mesh& mesh, const DeformView& view, double seconds, std::int32_t frame);

// One deform of the vertex kinds (wave, move, bulge) on count vertices from first.
void deformVertices(const VertexDeform& deform, VertexBuffer& buffer, int first, int count, double seconds);

// autosprite: the quad becomes a square of side 2 * halfSize about its centre, facing the viewer
// (its front normal along -forward), the whole image upright on it.
void turnToViewer(const SpriteQuad& quad, VertexBuffer& buffer, const DeformView& view);

// autosprite2: the quad turns about the line through the middles of its short sides until its
// front faces the eye.
void turnAboutLongAxis(const SpriteQuad& quad, VertexBuffer& buffer, const DeformView& view);
