// A drawable piece of a model: its own vertex store and triangle list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "resources/MeshTriangle.h"
#include "resources/String.h"

class Model;
class BoundingSphere;
struct MeshDeforms;
class VertexBuffer;

class Mesh {
public:
    explicit Mesh(Model* owner);
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh();

    String name;
    std::unique_ptr<MeshTriangle[]> triangles;  // triangleCount elements
    int32_t triangleCount = 0;
    Model* owner;                                    // supplies world matrix, materials, lightmaps
    std::unique_ptr<BoundingSphere> boundingSphere;  // none while the mesh is empty
    std::unique_ptr<VertexBuffer> vertexBuffer;      // none while the mesh is empty
    std::unique_ptr<MeshDeforms> deforms;            // none unless a face deforms its vertices

    // The runs of consecutive triangles of one face (the same stamp and counter), each with
    // the end of the run (one past its last triangle) and the face's stamp, so that a face an
    // earlier leaf of the frame has drawn completely is passed over without its triangles
    // being read. Made by indexFaceRuns once the triangles are final; triangles without a
    // stamp make runs without one. Empty: the triangles are taken one by one. Each run also
    // holds the vertices its triangles use, from firstVertex to endVertex - 1 (some between
    // may be used by none).
    struct FaceRun {
        int32_t end;
        const int32_t* faceStamp;
        int32_t firstVertex = 0;
        int32_t endVertex = 0;
    };
    std::vector<FaceRun> faceRuns;
    void indexFaceRuns();
};
