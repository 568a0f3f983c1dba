// Construction and release of a mesh, where the types of its bounding sphere, vertex store and
// deformed faces are complete.
#include "resources/Mesh.h"

#include <algorithm>

#include "math/BoundingVolume.h"
#include "raster/VertexBuffer.h"
#include "resources/MeshDeforms.h"

// Groups a mesh's triangles into runs of one face, each with the range of vertices it uses. The
// ranges are read from the triangles' indices, so indexFaceRuns must run again if those change.
Mesh::Mesh(Model* owner) : owner(owner) {}

Mesh::~Mesh() = default;

void Mesh::indexFaceRuns()
{
    faceRuns.clear();
    for (int32_t i = 0; i < triangleCount; ++i) {
        const MeshTriangle& triangle = triangles[i];
        // A stamp counts only together with a counter; without both the triangle joins an
        // unstamped run.
        const int32_t* stamp = triangle.faceStamp && triangle.faceCounter ? triangle.faceStamp : nullptr;
        const bool sameRun = i > 0 && faceRuns.back().faceStamp == stamp &&
                             (!stamp || triangles[i - 1].faceCounter == triangle.faceCounter);
        const int32_t* corners = triangle.vertexIndices;
        const int32_t lowest = std::min({corners[0], corners[1], corners[2]});
        // One past the highest corner: corners 7, 4 and 5 give the range 4 to 8, end excluded.
        const int32_t end = std::max({corners[0], corners[1], corners[2]}) + 1;
        if (sameRun) {
            FaceRun& run = faceRuns.back();
            run.end = i + 1;
            run.firstVertex = std::min(run.firstVertex, lowest);
            run.endVertex = std::max(run.endVertex, end);
        } else {
            faceRuns.push_back({i + 1, stamp, lowest, end});
        }
    }
}
