// What a sky shader draws with: the six images of its far box and its first cloud layer.
#pragma once

#include <memory>
#include <vector>

class Material;
struct ShaderDefinition;

struct SkyBox {
    // The level's axes: +x, -x, +y, -y, +z, -z (images _rt, _lf, _bk, _ft, _up, _dn).
    enum Face { RIGHT, LEFT, BACK, FRONT, UP, DOWN, FACE_COUNT };

    SkyBox();
    ~SkyBox();
    SkyBox(const SkyBox&) = delete;
    SkyBox& operator=(const SkyBox&) = delete;

    // Null where the far box has no image; those directions show the clouds.
    std::unique_ptr<Material> faces[FACE_COUNT];
    // The cloud layers, in stage order: one per stage whose image exists, each moved by its own
    // tcMod lines and drawn in its stage's blend over the box and the layers before it.
    std::vector<std::unique_ptr<Material>> cloudLayers;
    float cloudHeight = 128.0f;
};

// The sky of a shader: far box images baseDirectory + FARBOX + "_rt" ... (".tga", else ".jpg")
// and a cloud layer for every stage whose image exists. A box missing some of its images logs one
// line; one without any is no box.
std::unique_ptr<SkyBox> loadSkyBox(const std::shared_ptr<const ShaderDefinition>& shader, const char* baseDirectory);
