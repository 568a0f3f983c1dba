// One triangle of a leaf mesh, with the bookkeeping that draws a shared face once per frame.
#pragma once

#include <cstdint>

struct MeshTriangle {
    int32_t vertexIndices[3] = {0, 0, 0};  // into the mesh's vertex buffer
    int16_t textureIndex = 0;              // into the owner's materials
    int16_t lightmapIndex = 0;             // into the owner's lightmaps; negative: none
    int32_t* faceStamp = nullptr;          // frame in which the face was last drawn completely
    int32_t faceTriangleCount = 0;         // triangles of that face in this mesh
    int32_t* faceCounter = nullptr;        // triangles of that face handed on this frame
};
