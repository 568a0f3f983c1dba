// A drawable piece of a model: its own vertex store and triangle list.
#pragma once

#include <cstdint>
#include <memory>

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
};
