// A drawable piece of a model: its own vertex store and triangle list.
#pragma once

#include <cstdint>

#include "resources/MeshTriangle.h"
#include "resources/String.h"

class Model;
class BoundingSphere;
class VertexBuffer;

class Mesh {
public:
    explicit Mesh(Model* owner) : owner(owner) {}
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;
    ~Mesh();

    String name;
    MeshTriangle* triangles = nullptr;  // owned, triangleCount elements
    int32_t triangleCount = 0;
    Model* owner;                               // supplies world matrix, materials, lightmaps
    BoundingSphere* boundingSphere = nullptr;   // owned; none while the mesh is empty
    VertexBuffer* vertexBuffer = nullptr;       // owned; none while the mesh is empty
};
