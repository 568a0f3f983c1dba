// Preparing a mesh's deformed faces: own vertices, quads in winding order, and a bounding sphere
// that holds the deformed shapes.
#include "resources/MeshDeforms.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "app/LogFile.h"
#include "math/BoundingVolume.h"
#include "raster/VertexBuffer.h"
#include "resources/Material.h"
#include "resources/Mesh.h"
#include "resources/Model.h"
#include "resources/ShaderDefinition.h"

namespace {

// A run of a mesh's triangles that belong to one face and deform.
struct FaceRun {
    // Never null in a run. It is borrowed from the material's shared pointer, so the material must
    // outlive its use.
    const ShaderDefinition* shader;
    int firstTriangle;
    int triangleCount;
};

// Logs the first time a shader is met whose deformVertexes lines this renderer leaves out.
void noteDeformsLeftOut(const ShaderDefinition& shader, std::set<std::string>& logged)
{
    // The empty test comes first so that a shader with nothing left out does not enter the set.
    // prepareMeshDeforms uses the same set for its own message, so a shader is logged once for
    // either reason.
    if (shader.deformsLeftOut.empty() || !logged.insert(shader.name).second)
        return;
    debugLog.write("Shader %.100s: deformVertexes %.40s is not drawn; the surface keeps that shape\n",
                   shader.name.c_str(), shader.deformsLeftOut[0].c_str());
}

const ShaderDefinition* deformingShader(const Mesh& mesh, const MeshTriangle& triangle, std::set<std::string>& logged)
{
    const int index = triangle.textureIndex;
    if (!mesh.owner || index < 0 || index >= mesh.owner->materials.size())
        return nullptr;
    const ShaderDefinition* shader = mesh.owner->materials[index]->shader.get();
    if (!shader)
        return nullptr;
    // Comes before the test for deforms, so that a shader whose lines are all left out is still
    // reported.
    noteDeformsLeftOut(*shader, logged);
    return shader->deforms.empty() ? nullptr : shader;
}

bool sameFace(const MeshTriangle& a, const MeshTriangle& b)
{
    return a.faceStamp == b.faceStamp && a.textureIndex == b.textureIndex;
}

std::vector<FaceRun> deformedRuns(const Mesh& mesh, std::set<std::string>& logged)
{
    std::vector<FaceRun> runs;
    for (int i = 0; i < mesh.triangleCount; ++i) {
        const MeshTriangle& triangle = mesh.triangles[i];
        const ShaderDefinition* shader = deformingShader(mesh, triangle, logged);
        if (!shader)
            continue;
        FaceRun* last = runs.empty() ? nullptr : &runs.back();
        // The run grows only if it ends right before this triangle and the face is the same. If
        // triangles 0, 1 and 3 deform and 2 does not, the runs are 0 to 1 and 3 alone.
        if (last && last->firstTriangle + last->triangleCount == i && sameFace(mesh.triangles[i - 1], triangle))
            ++last->triangleCount;
        else
            runs.push_back({shader, i, 1});
    }
    return runs;
}

// The buffer with room for extra vertices after its own, which it keeps.
std::unique_ptr<VertexBuffer> enlarged(const VertexBuffer& old, int extra)
{
    auto grown = std::make_unique<VertexBuffer>(old.count + extra, VertexBuffer::LEVEL);
    // Both lists must name the arrays in the same order, since they are copied pair by pair.
    float* const from[] = {old.x, old.y, old.z, old.nx, old.ny, old.nz, old.u, old.v, old.s, old.t};
    float* const to[] = {grown->x, grown->y, grown->z, grown->nx, grown->ny, grown->nz,
                         grown->u, grown->v, grown->s, grown->t};
    for (int k = 0; k < 10; ++k)
        std::copy(from[k], from[k] + old.count, to[k]);
    std::copy(old.colour, old.colour + old.count, grown->colour);
    return grown;
}

void copyVertex(VertexBuffer& buffer, int from, int to)
{
    float* const arrays[] = {buffer.x, buffer.y, buffer.z, buffer.nx, buffer.ny, buffer.nz,
                             buffer.u, buffer.v, buffer.s, buffer.t};
    for (float* array : arrays)
        array[to] = array[from];
    buffer.colour[to] = buffer.colour[from];
}

// Gives the run's triangles copies of their vertices at next on; returns how many it made.
int giveOwnVertices(Mesh& mesh, const FaceRun& run, int next)
{
    // Maps each old index to its copy, so corners shared within the run stay shared. Triangles 10,
    // 11, 12 and 10, 12, 13 with next at 100 become 100, 101, 102 and 100, 102, 103, and the
    // result is 4. Another face that uses vertex 10 keeps the original or gets a copy of its own.
    std::unordered_map<int, int> copies;
    const int first = next;
    for (int t = run.firstTriangle; t < run.firstTriangle + run.triangleCount; ++t)
        for (int32_t& index : mesh.triangles[t].vertexIndices) {
            auto found = copies.emplace(index, next);
            if (found.second)
                copyVertex(*mesh.vertexBuffer, index, next++);
            index = found.first->second;
        }
    return next - first;
}

// Must agree with the number of copies giveOwnVertices makes, because the buffer is enlarged by
// the sum of these counts. Sorting brings equal indices together, as std::unique removes only
// neighbours.
int distinctVertexCount(const Mesh& mesh, const FaceRun& run)
{
    std::vector<int> indices;
    for (int t = run.firstTriangle; t < run.firstTriangle + run.triangleCount; ++t)
        indices.insert(indices.end(), mesh.triangles[t].vertexIndices, mesh.triangles[t].vertexIndices + 3);
    std::sort(indices.begin(), indices.end());
    return int(std::unique(indices.begin(), indices.end()) - indices.begin());
}

Vector positionOf(const VertexBuffer& buffer, int i) { return {buffer.x[i], buffer.y[i], buffer.z[i]}; }

// The quad of two triangles with four corners between them, ordered round the first triangle's
// normal; false for anything else.
bool quadOf(const VertexBuffer& buffer, const MeshTriangle& first, const MeshTriangle& second, SpriteQuad& quad)
{
    int count = 0;
    for (const MeshTriangle* triangle : {&first, &second})
        for (int index : triangle->vertexIndices)
            if (std::find(quad.vertices, quad.vertices + count, index) == quad.vertices + count) {
                if (count == 4)
                    return false;
                quad.vertices[count++] = index;
            }
    // Triangles with the same three corners end here with a count of 3.
    if (count != 4)
        return false;
    const Vector a = positionOf(buffer, first.vertexIndices[0]);
    const Vector normal = cross(positionOf(buffer, first.vertexIndices[1]) - a,
                                positionOf(buffer, first.vertexIndices[2]) - a);
    Vector centre{0, 0, 0};
    for (int index : quad.vertices)
        centre = centre + positionOf(buffer, index) * 0.25f;
    const Vector across = positionOf(buffer, quad.vertices[0]) - centre;
    // Lies in the plane of the quad at a right angle to across, which makes the two a pair of axes
    // for measuring angles.
    const Vector along = cross(normal, across);
    // Written as a negated test so that NaN is refused along with a first triangle of no area or a
    // corner lying on the centre.
    if (!(length(along) > 0.0f))
        return false;
    float angles[4];
    float distances = 0;
    for (int k = 0; k < 4; ++k) {
        const Vector offset = positionOf(buffer, quad.vertices[k]) - centre;
        // along is longer than across by the length of the normal, so the other term is scaled by
        // it to keep the angle true. Corner 0 has angle 0. For a square wound 0, 1, 2, 3 the
        // angles are 0, 90, 180 and -90 degrees, and the sorted order is 3, 0, 1, 2.
        angles[k] = std::atan2(dot(offset, along), dot(offset, across) * length(normal));
        distances += length(offset);
    }
    int order[4] = {0, 1, 2, 3};
    std::sort(order, order + 4, [&angles](int p, int q) { return angles[p] < angles[q]; });
    const SpriteQuad unsorted = quad;
    for (int k = 0; k < 4; ++k)
        quad.vertices[k] = unsorted.vertices[order[k]];
    // In a square a corner is half the side times the root of 2 away from the centre. A side of 2
    // gives a mean distance of 1.414 and a half size of 1.
    quad.halfSize = distances / 4 / std::sqrt(2.0f);
    return true;
}

// The face's triangles two by two as quads; false (none kept) unless every pair is one.
bool findQuads(const Mesh& mesh, const FaceRun& run, std::vector<SpriteQuad>& quads)
{
    if (run.triangleCount % 2 != 0)
        return false;
    const std::size_t before = quads.size();
    for (int t = run.firstTriangle; t < run.firstTriangle + run.triangleCount; t += 2) {
        SpriteQuad quad;
        if (!quadOf(*mesh.vertexBuffer, mesh.triangles[t], mesh.triangles[t + 1], quad)) {
            // Drops only this face's quads; those of earlier faces stay, and their firstQuad
            // indices remain right.
            quads.resize(before);
            return false;
        }
        quads.push_back(quad);
    }
    return true;
}

bool turnsQuads(const ShaderDefinition& shader)
{
    for (const VertexDeform& deform : shader.deforms)
        if (deform.movesQuads())
            return true;
    return false;
}

// The deforms add up on a vertex, so the sum of their reaches bounds how far it can move.
float vertexReach(const ShaderDefinition& shader)
{
    float reach = 0;
    for (const VertexDeform& deform : shader.deforms)
        reach += deform.reach();
    return reach;
}

// Grows the sphere to hold the ball as well.
void enclose(BoundingSphere& sphere, const Vector& centre, float radius)
{
    const Vector apart = centre - sphere.centre;
    const float distance = length(apart);
    if (distance + radius <= sphere.radius)
        return;
    // The ball holds the whole sphere and replaces it. With equal centres either this test or the
    // one above succeeds, so the division below never meets a distance of 0.
    if (distance + sphere.radius <= radius) {
        sphere = BoundingSphere(centre, radius);
        return;
    }
    // The smallest sphere around both spans from far side to far side. Radius 10 and a ball of
    // radius 4 at distance 8 give (8 + 10 + 4) / 2 = 11, and the centre moves 1 towards the ball.
    const float grown = (distance + sphere.radius + radius) / 2;
    sphere.centre = sphere.centre + apart * ((grown - sphere.radius) / distance);
    sphere.radius = grown;
}

// Every place the face's deforms can take its vertices: a turned quad stays within its corners'
// distance from its centre; each deform that moves vertices moves a corner, and the centre of its
// quad, by at most its reach.
void encloseDeformedFace(BoundingSphere& sphere, const VertexBuffer& buffer, const DeformedFace& face,
                         const std::vector<SpriteQuad>& quads)
{
    const float reach = vertexReach(*face.shader);
    for (int i = face.firstVertex; i < face.firstVertex + face.vertexCount; ++i)
        enclose(sphere, positionOf(buffer, i), reach);
    for (int q = face.firstQuad; q < face.firstQuad + face.quadCount; ++q) {
        Vector centre{0, 0, 0};
        for (int index : quads[std::size_t(q)].vertices)
            centre = centre + positionOf(buffer, index) * 0.25f;
        float corner = 0;
        for (int index : quads[std::size_t(q)].vertices)
            corner = std::max(corner, length(positionOf(buffer, index) - centre));
        // The corner and the centre may each move by reach, which lengthens the corner's distance
        // by up to twice that, and the moved centre adds the third. A corner distance of 10 with a
        // reach of 2 needs a radius of 16.
        enclose(sphere, centre, corner + 3 * reach);
    }
}

void keepAsLoaded(MeshDeforms& deforms, const VertexBuffer& buffer)
{
    // Entry 0 of these arrays belongs to vertex firstVertex, so a reader has to subtract it. The
    // copies must already be filled in.
    for (int i = deforms.firstVertex; i < buffer.count; ++i) {
        deforms.x.push_back(buffer.x[i]);
        deforms.y.push_back(buffer.y[i]);
        deforms.z.push_back(buffer.z[i]);
        deforms.u.push_back(buffer.u[i]);
        deforms.v.push_back(buffer.v[i]);
    }
}

}  // namespace

// Moves each deforming face onto vertices of its own at the end of the buffer, so that changing
// them leaves neighbouring faces alone. Triangle indices are rewritten here, so
// Mesh::indexFaceRuns has to come afterwards.
void prepareMeshDeforms(Mesh& mesh, std::set<std::string>& logged)
{
    if (!mesh.vertexBuffer || !mesh.boundingSphere)
        return;
    const std::vector<FaceRun> runs = deformedRuns(mesh, logged);
    if (runs.empty())
        return;
    int extra = 0;
    for (const FaceRun& run : runs)
        extra += distinctVertexCount(mesh, run);
    auto deforms = std::make_unique<MeshDeforms>();
    // Read before the buffer grows: the old count is where the copies begin.
    deforms->firstVertex = mesh.vertexBuffer->count;
    mesh.vertexBuffer = enlarged(*mesh.vertexBuffer, extra);
    int next = deforms->firstVertex;
    for (const FaceRun& run : runs) {
        DeformedFace face;
        face.shader = run.shader;
        const MeshTriangle& first = mesh.triangles[run.firstTriangle];
        // The same rule as in Mesh::indexFaceRuns: a stamp without a counter is treated as none.
        face.faceStamp = first.faceStamp && first.faceCounter ? first.faceStamp : nullptr;
        face.firstVertex = next;
        face.vertexCount = giveOwnVertices(mesh, run, next);
        next += face.vertexCount;
        face.firstQuad = int(deforms->quads.size());
        // The order of the tests matters: findQuads fills the quads whenever the shader turns
        // them, and the name is entered in the set only after it has failed.
        if (turnsQuads(*run.shader) && !findQuads(mesh, run, deforms->quads) && logged.insert(run.shader->name).second)
            debugLog.write("Shader %.100s: a face that is not made of quads keeps its shape\n",
                           run.shader->name.c_str());
        // Zero when the shader turns no quads or the face could not be split into them.
        face.quadCount = int(deforms->quads.size()) - face.firstQuad;
        // Needs the copied vertices and the finished quads, so it follows both steps.
        encloseDeformedFace(*mesh.boundingSphere, *mesh.vertexBuffer, face, deforms->quads);
        deforms->faces.push_back(face);
    }
    keepAsLoaded(*deforms, *mesh.vertexBuffer);
    mesh.deforms = std::move(deforms);
}
