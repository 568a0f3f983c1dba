// Preparing a mesh's deformed faces: vertices of their own, quads, a bounding sphere that holds
// every deformed shape, and one logged line per shader for what is left undeformed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ScratchDirectory.h"
#include "math/BoundingVolume.h"
#include "raster/VertexBuffer.h"
#include "raster/VertexDeformation.h"
#include "resources/MeshDeforms.h"
#include "resources/Model.h"
#include "resources/ShaderDefinition.h"

namespace {

// Stands in for a loaded model: load does nothing, and the fixture fills in the materials and
// meshes itself.
class TestModel : public Model {
public:
    void load(const char*) override {}
};

// The buffer keeps each coordinate in an array of its own; this gathers one vertex for comparison.
Vector positionOf(const VertexBuffer& buffer, int i) { return {buffer.x[i], buffer.y[i], buffer.z[i]}; }

VertexDeform deformOfKind(VertexDeform::Kind kind)
{
    VertexDeform deform;
    deform.kind = kind;
    return deform;
}

// A rising sprite, as the levels' flames are: autosprite, then a move of up to 300 units.
std::shared_ptr<ShaderDefinition> risingSprite(const char* name)
{
    auto shader = std::make_shared<ShaderDefinition>();
    shader->name = name;
    shader->deforms.push_back(deformOfKind(VertexDeform::AUTOSPRITE));
    VertexDeform move = deformOfKind(VertexDeform::MOVE);
    move.direction[2] = 300;
    // At 0.25 cycles a second the sawtooth takes 4 seconds to climb from 0 to 1. At 2.0 seconds it
    // stands at 0.5, which moves the vertices by 0.5 * 300 = 150 units.
    move.wave = {Wave::SAWTOOTH, 0, 1, 0, 0.25f};
    shader->deforms.push_back(move);
    return shader;
}

// Material 0 draws plainly, material 1 by the shader. Vertices 0-3 are a 64-unit quad standing in
// the plane y = 0 (face 0, two triangles); face 1 is a plain triangle that shares vertices 0 and 3.
class DeformedMesh : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order of these two calls fixes the material numbers that textureIndex refers to
        // below.
        model.materials.append(new Material);
        model.materials.append(new Material);
        mesh = model.addMesh();
        mesh->vertexBuffer = std::make_unique<VertexBuffer>(5, VertexBuffer::LEVEL);
        const Vector corners[5] = {{0, 0, 0}, {0, 0, 64}, {64, 0, 64}, {64, 0, 0}, {32, 0, -40}};
        VertexBuffer& buffer = *mesh->vertexBuffer;
        for (int i = 0; i < 5; ++i) {
            buffer.x[i] = corners[i].x;
            buffer.y[i] = corners[i].y;
            buffer.z[i] = corners[i].z;
            buffer.nx[i] = buffer.nz[i] = 0;
            buffer.ny[i] = 1;
            // Each vertex gets values of its own, so a copy can be traced to its source: vertex 3
            // has 0.75 in all four coordinates.
            buffer.u[i] = buffer.v[i] = buffer.s[i] = buffer.t[i] = 0.25f * float(i);
            // The factor i + 1 makes each colour different and keeps vertex 0 from being zero.
            buffer.colour[i] = 0x01020304u * std::uint32_t(i + 1);
        }
        mesh->triangleCount = 3;
        mesh->triangles = std::make_unique<MeshTriangle[]>(3);
        const int corners3[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
        for (int t = 0; t < 3; ++t) {
            for (int k = 0; k < 3; ++k)
                mesh->triangles[t].vertexIndices[k] = corners3[t][k];
            mesh->triangles[t].textureIndex = t < 2 ? 1 : 0;
            // Triangles that point at the same stamp belong to the same face. Tests redirect these
            // pointers to split or regroup faces.
            mesh->triangles[t].faceStamp = &stamps[t < 2 ? 0 : 1];
        }
        // Computed once the positions are filled in, so it holds just the undeformed shape.
        // Preparing the deforms has to enlarge it.
        mesh->boundingSphere = std::make_unique<BoundingSphere>(BoundingSphere::fromVertexBuffer(&buffer));
    }

    // To be called before prepareMeshDeforms, which decides from the shader whether a face needs
    // vertices of its own.
    void useShader(std::shared_ptr<ShaderDefinition> shader) { model.materials[1]->shader = std::move(shader); }

    ScratchDirectory scratch;  // for the log
    TestModel model;
    Mesh* mesh = nullptr;
    int32_t stamps[2] = {-1, -1};
    // Passed to every prepareMeshDeforms call of a test so that a line already logged is not
    // repeated. Each test has a new fixture and so starts with an empty set.
    std::set<std::string> logged;
};

TEST_F(DeformedMesh, TheDeformedFaceGetsVerticesOfItsOwnAndTheOtherFaceKeepsItsShape)
{
    useShader(risingSprite("textures/test/flame"));
    prepareMeshDeforms(*mesh, logged);
    ASSERT_NE(mesh->deforms, nullptr);
    const MeshDeforms& deforms = *mesh->deforms;
    // The five vertices of the build stay in front and the copies follow from index 5.
    EXPECT_EQ(deforms.firstVertex, 5);
    // The face's two triangles have six corners but only four different vertices. Each is copied
    // once, which gives 5 + 4 = 9.
    ASSERT_EQ(mesh->vertexBuffer->count, 9);
    ASSERT_EQ(deforms.faces.size(), 1u);
    EXPECT_EQ(deforms.faces[0].firstVertex, 5);
    EXPECT_EQ(deforms.faces[0].vertexCount, 4);
    ASSERT_EQ(deforms.faces[0].quadCount, 1);
    EXPECT_NEAR(deforms.quads[0].halfSize, 32, 1e-4f);
    for (int t = 0; t < 2; ++t)
        for (int index : mesh->triangles[t].vertexIndices)
            EXPECT_GE(index, 5);
    // The plain triangle still uses the original vertices 0 and 3. If it shared them with the
    // sprite, its edge would be dragged along whenever the sprite turned or rose.
    EXPECT_EQ(mesh->triangles[2].vertexIndices[0], 0);
    EXPECT_EQ(mesh->triangles[2].vertexIndices[1], 3);
    // The copies carry every field of what they copy.
    const VertexBuffer& buffer = *mesh->vertexBuffer;
    // Triangle 1 was {0, 2, 3}, so its last corner is the copy of vertex 3. Looking it up through
    // the triangle avoids relying on the order in which copies are made.
    const int copyOfThree = mesh->triangles[1].vertexIndices[2];
    EXPECT_EQ(positionOf(buffer, copyOfThree), (Vector{64, 0, 0}));
    EXPECT_EQ(buffer.s[copyOfThree], 0.75f);
    EXPECT_EQ(buffer.ny[copyOfThree], 1.0f);
    EXPECT_EQ(buffer.colour[copyOfThree], 0x01020304u * 4);
    EXPECT_EQ(buffer.colour[4], 0x01020304u * 5) << "the build's vertices keep their colours in the larger buffer";

    const DeformView view{{32, -500, 32}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The sprite's centre rises from z = 32 to 182, so its corners end at 214 or 150. Turning the
    // square may swap its corners, so the check below reads v to learn which one this copy has
    // become.
    deformMeshVertices(*mesh, view, 2.0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(buffer.u[i], 0.25f * float(i)) << "vertex " << i << " of the build changed";
    EXPECT_EQ(positionOf(buffer, 3), (Vector{64, 0, 0}));
    // Half a period of the move: 150 units up, the square facing -y.
    EXPECT_NEAR(buffer.z[copyOfThree], 32 + 150 + (buffer.v[copyOfThree] > 0 ? 32 : -32), 1e-3f);
    // This view looks along y, so a square turned towards it stays in the plane y = 0.
    EXPECT_NEAR(buffer.y[copyOfThree], 0, 1e-3f);
}

TEST_F(DeformedMesh, TheBoundingSphereHoldsEveryDeformedShape)
{
    useShader(risingSprite("textures/test/flame"));
    prepareMeshDeforms(*mesh, logged);
    // Taken once, before anything is deformed: one sphere has to hold for all views and times,
    // because culling cannot wait for the deformed shape.
    const BoundingSphere sphere = *mesh->boundingSphere;
    // One view from the front, one from the side with the camera rolled, and one from straight
    // above, so that the square is turned in quite different directions.
    const DeformView views[] = {{{32, -500, 32}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                {{900, 0, 40}, {0, 0.6f, 0.8f}, {-1, 0, 0}, {0, -0.8f, 0.6f}},
                                {{0, 0, 2000}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    for (const DeformView& view : views)
        for (double seconds : {0.0, 1.0, 2.9, 3.999, 1e5}) {
            // The times include the start of the wave and 3.999 seconds, where the move is almost
            // the full 300 units. Each call has to begin from the undeformed shape: moves that
            // added up from call to call would soon leave the sphere.
            deformMeshVertices(*mesh, view, seconds);
            // Covers the vertices of the build as well as the copies. The factor 1.0001 allows for
            // rounding at the sphere's surface.
            for (int i = 0; i < mesh->vertexBuffer->count; ++i)
                ASSERT_LE(length(positionOf(*mesh->vertexBuffer, i) - sphere.centre), sphere.radius * 1.0001f)
                    << "vertex " << i << " at " << seconds << " s";
        }
}

TEST_F(DeformedMesh, AMeshWithoutDeformingFacesIsLeftAlone)
{
    // Has a name but no deforms, so a shader alone must not cause any copying.
    auto plain = std::make_shared<ShaderDefinition>();
    plain->name = "textures/test/plain";
    useShader(plain);
    // Kept to show that the buffer is the same object afterwards, not an equal replacement.
    const VertexBuffer* before = mesh->vertexBuffer.get();
    prepareMeshDeforms(*mesh, logged);
    EXPECT_EQ(mesh->deforms, nullptr);
    EXPECT_EQ(mesh->vertexBuffer.get(), before);
    EXPECT_EQ(mesh->vertexBuffer->count, 5);
    EXPECT_EQ(readText("DebugLog.txt"), "");
}

TEST_F(DeformedMesh, AFaceThatIsNotAQuadKeepsItsShapeAndLogsOncePerShader)
{
    auto shader = risingSprite("textures/test/oddsprite");
    useShader(shader);
    mesh->triangles[1].faceStamp = &stamps[1];  // face 0 is now one triangle, face 1 another and a plain one
    prepareMeshDeforms(*mesh, logged);
    ASSERT_NE(mesh->deforms, nullptr);
    // Triangle 2 shares a stamp with triangle 1 but uses material 0, so it takes no part. That
    // leaves two deformed faces of one triangle each, and three vertices cannot form a quad.
    ASSERT_EQ(mesh->deforms->faces.size(), 2u);
    EXPECT_EQ(mesh->deforms->faces[0].quadCount, 0);
    EXPECT_EQ(mesh->deforms->faces[1].quadCount, 0);
    // The move still applies: every copy rises by the same amount.
    const DeformView view{{32, -500, 32}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    deformMeshVertices(*mesh, view, 2.0);
    // The copy of vertex 1, which began at (0, 0, 64). The sprite step leaves it in place, and the
    // move then adds 150 to z.
    const int copyOfOne = mesh->triangles[0].vertexIndices[1];
    EXPECT_EQ(positionOf(*mesh->vertexBuffer, copyOfOne), (Vector{0, 0, 64 + 150}));

    // A second mesh with the same material and the same logged set: the line must appear once per
    // shader, not once per mesh.
    Mesh* second = model.addMesh();
    second->vertexBuffer = std::make_unique<VertexBuffer>(3, VertexBuffer::LEVEL);
    for (int i = 0; i < 3; ++i)
        second->vertexBuffer->x[i] = second->vertexBuffer->y[i] = second->vertexBuffer->z[i] = float(i);
    second->triangleCount = 1;
    second->triangles = std::make_unique<MeshTriangle[]>(1);
    second->triangles[0] = {{0, 1, 2}, 1, -1, nullptr, 0, nullptr};
    second->boundingSphere = std::make_unique<BoundingSphere>(BoundingSphere::fromVertexBuffer(second->vertexBuffer.get()));
    prepareMeshDeforms(*second, logged);
    const std::string log = readText("DebugLog.txt");
    const std::string line = "Shader textures/test/oddsprite: a face that is not made of quads keeps its shape";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // The search resumes one character after the first match, so finding nothing means that the
    // three odd faces of the two meshes gave a single line.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "logged more than once:\n" << log;
}

// A face that an earlier mesh of the frame drew completely keeps the vertices it had; the others
// move exactly as they do when every face is deformed.
TEST_F(DeformedMesh, OnlyTheFacesStillToDrawAreDeformed)
{
    useShader(risingSprite("textures/test/flame"));
    int32_t counters[2] = {0, 0};
    mesh->triangles[1].faceStamp = &stamps[1];  // two deformed faces of one triangle each
    for (int t = 0; t < 3; ++t)
        mesh->triangles[t].faceCounter = &counters[t == 0 ? 0 : 1];
    prepareMeshDeforms(*mesh, logged);
    ASSERT_NE(mesh->deforms, nullptr);
    ASSERT_EQ(mesh->deforms->faces.size(), 2u);
    // Bound after prepareMeshDeforms, so that it refers to the buffer that holds the copies.
    const VertexBuffer& buffer = *mesh->vertexBuffer;
    // Copies the positions out, since each deform call overwrites them in the same buffer.
    const auto positions = [&buffer] {
        std::vector<Vector> all;
        for (int i = 0; i < buffer.count; ++i)
            all.push_back(positionOf(buffer, i));
        return all;
    };
    const DeformView view{{32, -500, 32}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    deformMeshVertices(*mesh, view, 2.0);
    const std::vector<Vector> everyFace = positions();
    // Deforming for 0.5 seconds comes last so that the buffer holds the older shape, raised by
    // 37.5 units instead of 150, when deformFacesToDraw runs. A face it skips can then be told
    // from one it deforms.
    deformMeshVertices(*mesh, view, 0.5);
    const std::vector<Vector> before = positions();

    // The call below draws frame 9. A stamp of 9 with its counter at 0 marks the first face as
    // finished in this frame; the stamp 8 is from an earlier frame, so the second face is still to
    // draw.
    stamps[0] = 9;
    stamps[1] = 8;
    deformFacesToDraw(*mesh, view, 2.0, 9);
    const std::vector<Vector> after = positions();
    for (const DeformedFace& face : mesh->deforms->faces)
        for (int i = face.firstVertex; i < face.firstVertex + face.vertexCount; ++i)
            EXPECT_EQ(after[std::size_t(i)], (face.faceStamp == &stamps[0] ? before : everyFace)[std::size_t(i)])
                << "vertex " << i;
    // Guards the loop above, which would pass whatever was skipped if both times gave the same
    // positions.
    EXPECT_NE(before, everyFace) << "the two times give the same shapes";
}

TEST_F(DeformedMesh, DeformsThisRendererLeavesOutLogOncePerShader)
{
    auto shader = std::make_shared<ShaderDefinition>();
    shader->name = "textures/test/text";
    // Only the list of left-out deforms is filled and deforms stays empty, so there is a line to
    // log but nothing to prepare.
    shader->deformsLeftOut = {"text0"};
    useShader(shader);
    prepareMeshDeforms(*mesh, logged);
    // Repeated on purpose with the same set: the mesh still has no deforms, yet the second call
    // must not log again.
    prepareMeshDeforms(*mesh, logged);
    EXPECT_EQ(mesh->deforms, nullptr);
    const std::string log = readText("DebugLog.txt");
    const std::string line = "Shader textures/test/text: deformVertexes text0 is not drawn; the surface keeps that shape";
    ASSERT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "logged more than once:\n" << log;
}

}  // namespace
