// The faces of a mesh whose shader deforms its vertices: each with vertices of its own at the end
// of the mesh's vertex buffer (so that moving them moves no other face), the quads that the sprite
// deforms turn, and those vertices as loaded, which every frame starts from.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Mesh;
struct ShaderDefinition;

struct DeformedFace {
    const ShaderDefinition* shader = nullptr;  // its deforms, in order
    int firstVertex = 0;                       // its own vertices in the mesh's buffer
    int vertexCount = 0;
    int firstQuad = 0;  // into MeshDeforms::quads
    int quadCount = 0;  // 0: the face is not made of quads and the sprite deforms leave it alone
    // The stamp of the frame in which the face was last drawn completely (MeshTriangle); null
    // when its triangles have none.
    const int32_t* faceStamp = nullptr;
};

// Four vertices of a quad, in order round its front normal (the one its triangles' stored winding
// gives), and half the side of the square that autosprite makes of it.
struct SpriteQuad {
    int vertices[4] = {0, 0, 0, 0};
    float halfSize = 0.0f;
};

struct MeshDeforms {
    std::vector<DeformedFace> faces;
    std::vector<SpriteQuad> quads;
    int firstVertex = 0;  // vertices from here on belong to the deformed faces
    // Those vertices as loaded: position and image coordinates, from firstVertex on.
    std::vector<float> x, y, z, u, v;
};

// Gives every face of the mesh whose material's shader has deforms vertices of its own, finds the
// quads of the faces that a sprite deform turns, and grows the mesh's bounding sphere so that it
// holds every place the deforms can move those vertices to. Leaves the mesh alone when no face
// deforms. A shader with deformVertexes lines of kinds this renderer leaves out, or with a face that
// a sprite deform cannot turn (not made of quads), logs one line the first time its name is not in
// logged, which then holds it.
void prepareMeshDeforms(Mesh& mesh, std::set<std::string>& logged);
