// Base of every drawable object: placement, meshes, materials and lightmaps.
#pragma once

#include "math/Matrix.h"
#include "math/Vector.h"
#include "resources/Material.h"
#include "resources/Mesh.h"
#include "resources/PointerArray.h"
#include "resources/Texture.h"

class BoundingSphere;

class Model {
public:
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    virtual ~Model();

    virtual void load(const char* mapName) = 0;
    // Culls the bounding volume against the current camera and hands every mesh to the pipeline.
    virtual void draw();

    // Appends an empty mesh owned by this model and returns it.
    Mesh* addMesh();
    // Appends a material whose texture is loaded from the path (enlarged to powers of two).
    Material* addTexture(const char* path);

    // Translation by the position times the rotation from the angles.
    Matrix worldMatrix() const;

    Vector position{0.0f, 0.0f, 0.0f};
    Vector angles{0.0f, 0.0f, 0.0f};
    // Owned; none for a level. The sphere is the one volume kind that can be released.
    BoundingSphere* boundingVolume = nullptr;
    PointerArray<Mesh> meshes;
    PointerArray<Material> materials;
    PointerArray<Texture> lightmaps;  // each 128 by 128
};
