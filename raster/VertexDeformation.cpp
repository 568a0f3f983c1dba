// The deforms' motions of positions (and, for autosprite, of image coordinates).
#include "raster/VertexDeformation.h"

#include <algorithm>
#include <cmath>

#include "math/Matrix.h"
#include "raster/VertexBuffer.h"
#include "resources/Mesh.h"
#include "resources/MeshDeforms.h"
#include "resources/ShaderDefinition.h"

namespace {

// Rebuilds the vertices of deformed faces in the mesh's own vertex buffer. For each face the
// loaded positions and image coordinates are copied back first, then the shader's deforms run in
// order, each starting from what the one before it left. Wave, move and bulge shift single
// vertices, while the sprite kinds turn whole quads using the viewer that deformViewOf expresses
// in mesh space. MeshDrawing::start runs this before it transforms any vertex of the mesh, so clip
// space is made from the deformed positions.
Vector positionOf(const VertexBuffer& buffer, int i) { return {buffer.x[i], buffer.y[i], buffer.z[i]}; }

void place(VertexBuffer& buffer, int i, const Vector& p)
{
    buffer.x[i] = p.x;
    buffer.y[i] = p.y;
    buffer.z[i] = p.z;
}

// A zero vector gives exactly zero instead of a division by zero; turnAboutLongAxis tests for that
// result.
Vector unit(const Vector& v)
{
    const float size = length(v);
    return size > 0.0f ? v * (1.0f / size) : Vector{0, 0, 0};
}

Vector centreOf(const SpriteQuad& quad, const VertexBuffer& buffer)
{
    Vector centre{0, 0, 0};
    for (int index : quad.vertices)
        centre = centre + positionOf(buffer, index) * 0.25f;
    return centre;
}

// The face's vertices as loaded, which each frame's deforms start from.
void restoreAsLoaded(const DeformedFace& face, const MeshDeforms& deforms, VertexBuffer& buffer)
{
    // The saved arrays begin at deforms.firstVertex, the buffer at vertex 0: with face.firstVertex
    // 120 and deforms.firstVertex 100, saved elements from 20 on go to buffer elements from 120
    // on.
    const int from = face.firstVertex - deforms.firstVertex;
    const int to = from + face.vertexCount;
    const int first = face.firstVertex;
    std::copy(deforms.x.begin() + from, deforms.x.begin() + to, buffer.x + first);
    std::copy(deforms.y.begin() + from, deforms.y.begin() + to, buffer.y + first);
    std::copy(deforms.z.begin() + from, deforms.z.begin() + to, buffer.z + first);
    // turnToViewer overwrites u and v and bulge reads u, so the coordinates must be restored along
    // with the positions.
    std::copy(deforms.u.begin() + from, deforms.u.begin() + to, buffer.u + first);
    std::copy(deforms.v.begin() + from, deforms.v.begin() + to, buffer.v + first);
}

void deformFace(const DeformedFace& face, const MeshDeforms& deforms, VertexBuffer& buffer, const DeformView& view,
                double seconds)
{
    for (const VertexDeform& deform : face.shader->deforms) {
        if (!deform.movesQuads()) {
            deformVertices(deform, buffer, face.firstVertex, face.vertexCount, seconds);
            continue;
        }
        for (int q = face.firstQuad; q < face.firstQuad + face.quadCount; ++q) {
            const SpriteQuad& quad = deforms.quads[std::size_t(q)];
            if (deform.kind == VertexDeform::AUTOSPRITE)
                turnToViewer(quad, buffer, view);
            else
                turnAboutLongAxis(quad, buffer, view);
        }
    }
}

}  // namespace

// Only the rotation part of the matrix is read; its translation is skipped, which is why the eye
// comes separately and must already be in mesh space.
DeformView deformViewOf(const Matrix& viewTimesModel, const Vector& eye)
{
    const float* m = viewTimesModel.m;
    // View space has x right, y forward, z up: the rows of the rotation are those axes.
    return {eye, unit({m[0], m[1], m[2]}), unit({m[4], m[5], m[6]}), unit({m[8], m[9], m[10]})};
}

namespace {

// Every deformed face of the mesh, or those whose stamp does not hold *drawnFrame.
void deformFaces(Mesh& mesh, const DeformView& view, double seconds, const std::int32_t* drawnFrame)
{
    if (!mesh.deforms || !mesh.vertexBuffer)
        return;
    VertexBuffer& buffer = *mesh.vertexBuffer;
    for (const DeformedFace& face : mesh.deforms->faces) {
        // takeForThisFrame sets the stamp only once the face's last triangle is taken, so a partly
        // drawn face is deformed again, from its loaded shape. A face without a stamp is never
        // skipped.
        if (drawnFrame && face.faceStamp && *face.faceStamp == *drawnFrame)
            continue;
        restoreAsLoaded(face, *mesh.deforms, buffer);
        deformFace(face, *mesh.deforms, buffer, view, seconds);
    }
}

}  // namespace

void deformMeshVertices(Mesh& mesh, const DeformView& view, double seconds)
{
    deformFaces(mesh, view, seconds, nullptr);
}

void deformFacesToDraw(Mesh& mesh, const DeformView& view, double seconds, std::int32_t frame)
{
    deformFaces(mesh, view, seconds, &frame);
}

void deformVertices(const VertexDeform& deform, VertexBuffer& buffer, int first, int count, double seconds)
{
    const int end = first + count;
    switch (deform.kind) {
    case VertexDeform::WAVE:
        for (int i = first; i < end; ++i) {
            Wave shifted = deform.wave;
            // The phase depends on where earlier deforms left the vertex: at (10, 20, 30) with
            // spread 0.01 it grows by 60 * 0.01 = 0.6. The wave is copied so that the shift does
            // not carry over to the next vertex.
            shifted.phase += (buffer.x[i] + buffer.y[i] + buffer.z[i]) * deform.spread;
            const float along = float(shifted.at(seconds));
            place(buffer, i, positionOf(buffer, i) + Vector{buffer.nx[i], buffer.ny[i], buffer.nz[i]} * along);
        }
        break;
    case VertexDeform::MOVE: {
        const float along = float(deform.wave.at(seconds));
        // The wave is sampled once, so all the vertices shift by the same step and the face keeps
        // its shape.
        const Vector step = Vector{deform.direction[0], deform.direction[1], deform.direction[2]} * along;
        for (int i = first; i < end; ++i)
            place(buffer, i, positionOf(buffer, i) + step);
        break;
    }
    case VertexDeform::BULGE: {
        // The time's share of the angle, taken modulo a whole turn while still in double.
        const double turn = std::fmod(seconds * double(deform.bulgeSpeed), 2 * 3.14159265358979323846);
        // An infinite or NaN product makes fmod return NaN; the angle then falls back to 0 and the
        // positions stay finite.
        const float timeAngle = std::isfinite(turn) ? float(turn) : 0.0f;
        for (int i = first; i < end; ++i) {
            const float along = deform.bulgeHeight * std::sin(buffer.u[i] * deform.bulgeWidth + timeAngle);
            place(buffer, i, positionOf(buffer, i) + Vector{buffer.nx[i], buffer.ny[i], buffer.nz[i]} * along);
        }
        break;
    }
    // These kinds need whole quads, so deformFace sends them to the quad functions.
    case VertexDeform::AUTOSPRITE:
    case VertexDeform::AUTOSPRITE2:
        break;
    }
}

void turnToViewer(const SpriteQuad& quad, VertexBuffer& buffer, const DeformView& view)
{
    const Vector centre = centreOf(quad, buffer);
    const Vector right = view.right * quad.halfSize;
    const Vector up = view.up * quad.halfSize;
    // Counter-clockwise as the viewer sees them, like the vertices round the front normal. The
    // level's v runs up the image.
    static const float corners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int k = 0; k < 4; ++k) {
        const int i = quad.vertices[k];
        // With halfSize 8, vertex 0 lands 8 right and 8 up of the centre and gets u = v = 1, and
        // vertex 2 lands opposite with u = v = 0. The quad's former shape counts only through its
        // centre.
        place(buffer, i, centre + right * corners[k][0] + up * corners[k][1]);
        buffer.u[i] = corners[k][0] > 0 ? 1.0f : 0.0f;
        buffer.v[i] = corners[k][1] > 0 ? 1.0f : 0.0f;
    }
}

void turnAboutLongAxis(const SpriteQuad& quad, VertexBuffer& buffer, const DeformView& view)
{
    Vector p[4];
    for (int k = 0; k < 4; ++k)
        p[k] = positionOf(buffer, quad.vertices[k]);
    const Vector centre = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
    // The sides 0-1 and 2-3 face each other, as do 1-2 and 3-0; the axis joins the shorter pair.
    const bool firstPairShort = length(p[1] - p[0]) + length(p[3] - p[2]) <= length(p[2] - p[1]) + length(p[0] - p[3]);
    // For corners (0,0,0), (2,0,0), (2,0,8), (0,0,8) the pairs sum to 4 and 16, so the axis runs
    // from the middle of side 0-1 to that of 2-3: (0,0,1). Equal sums take the same branch.
    const Vector axis = firstPairShort ? unit((p[2] + p[3]) - (p[0] + p[1])) : unit((p[3] + p[0]) - (p[1] + p[2]));
    const Vector normal = unit(cross(p[1] - p[0], p[2] - p[0]));
    const Vector toEye = view.eye - centre;
    // Removing the part along the axis leaves the direction to the eye that a turn about the axis
    // can reach.
    const Vector wanted = unit(toEye - axis * dot(toEye, axis));
    if (length(wanted) == 0.0f || length(axis) == 0.0f)
        return;  // the eye on the axis: every turn faces it alike
    const float cosine = dot(normal, wanted);
    // The sign gives the sense of the turn about the axis. In the example above the normal is
    // (0,-1,0); an eye towards +x makes the cosine 0 and the sine 1, a quarter turn.
    const float sine = dot(cross(normal, wanted), axis);
    for (int k = 0; k < 4; ++k) {
        const Vector offset = p[k] - centre;
        // Rotation of the offset about the unit axis: its part along the axis is unchanged and the
        // rest turns, so the quad keeps its size.
        const Vector turned = offset * cosine + cross(axis, offset) * sine + axis * (dot(axis, offset) * (1 - cosine));
        place(buffer, quad.vertices[k], centre + turned);
    }
}
