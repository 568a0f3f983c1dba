// Projection, the vertex transform paths and the mesh driver.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "RasterTestRig.h"
#include "app/Globals.h"
#include "app/Viewport.h"
#include "math/BoundingVolume.h"
#include "math/Camera.h"
#include "raster/ProcessorFeatures.h"
#include "raster/RenderContext.h"
#include "raster/RenderStatistics.h"
#include "raster/VertexPipeline.h"
#include "resources/Mesh.h"
#include "resources/MeshDeforms.h"
#include "resources/Model.h"
#include "resources/ShaderDefinition.h"
#include "resources/Texture.h"

namespace {

Camera walkThroughCamera()
{
    Camera camera;
    camera.frustum.planes[Frustum::Near].d = -10.0f;
    camera.frustum.planes[Frustum::Far].d = 5000.0f;
    camera.setFieldOfView(static_cast<float>(M_PI / 2));
    return camera;
}

void setPosition(VertexBuffer& buffer, int i, float x, float y, float z)
{
    buffer.x[i] = x;
    buffer.y[i] = y;
    buffer.z[i] = z;
}

TEST(VertexPipeline, ProjectionMapsTheFrustumToClipAndScreen)
{
    Camera camera = walkThroughCamera();
    Viewport viewport{nullptr, &camera, 0, 0, 640, 480};
    RenderContext context;
    context.buildProjection(viewport, camera);
    VertexBuffer points(3, VertexBuffer::LEVEL);
    setPosition(points, 0, 0, 10, 0);    // on the near plane, straight ahead
    setPosition(points, 1, 10, 10, 0);   // 45 degrees to the right
    setPosition(points, 2, 0, 5000, 0);  // on the far plane
    const VertexBuffer& clip = transformVertices(context, &points);

    EXPECT_FLOAT_EQ(clip.w[0], 10.0f);
    EXPECT_FLOAT_EQ(clip.x[0], 5.0f);
    EXPECT_FLOAT_EQ(clip.y[0], 5.0f);
    EXPECT_NEAR(clip.z[0], 0.0f, 1e-4);

    struct Case {
        int index;
        float x, y, z;
    };
    const Case cases[] = {{0, 320, 240, 0}, {1, 640, 240, 0}, {2, 320, 240, 0.99f}};
    for (const Case& c : cases) {
        ScreenVertex v{clip.x[c.index], clip.y[c.index], clip.z[c.index], clip.w[c.index], {}, 0, 0, 0, 0};
        mapToScreen(v, viewport);
        EXPECT_NEAR(v.x, c.x, 1e-3) << c.index;
        EXPECT_NEAR(v.y, c.y, 1e-3) << c.index;
        EXPECT_NEAR(v.z, c.z, 1e-6) << c.index;
        EXPECT_FLOAT_EQ(v.w, 1.0f / clip.w[c.index]);
    }
}

TEST(VertexPipeline, BothTransformPathsCoverWholeGroupsOfFour)
{
    VertexBuffer buffer(5, VertexBuffer::LEVEL);
    for (int i = 0; i < 8; ++i)
        setPosition(buffer, i, 1.0f + i, 2.0f - 0.5f * i, 0.25f * i * i);
    const float row[4] = {0.5f, -2.0f, 3.0f, 7.0f};
    void (*paths[2])(const VertexBuffer&, const float*, float*) = {&transformRowScalar, &transformRowVector};
    for (auto path : paths) {
        alignas(16) float out[8];
        for (float& f : out)
            f = -12345.0f;
        path(buffer, row, out);
        for (int i = 0; i < 8; ++i) {
            const double expected = 0.5 * buffer.x[i] - 2.0 * buffer.y[i] + 3.0 * buffer.z[i] + 7.0;
            EXPECT_NEAR(out[i], expected, 1e-4) << "element " << i;
        }
    }
}

// The transform under the current SSE flag: rows, copies and the vertex count.
void expectTransformCopiesTextureCoordinatesAndCounts()
{
    RenderContext context;
    EXPECT_THROW(transformVertices(context, nullptr), int);
    context.projection = translation({1, 2, 3});
    context.viewMatrix = rotation({0.1f, 0.2f, 0.3f});
    context.modelMatrix = translation({-4, 5, 6});
    VertexBuffer buffer(6, VertexBuffer::LEVEL);
    for (int i = 0; i < 8; ++i) {
        setPosition(buffer, i, 1.0f * i, 2.0f, 3.0f);
        buffer.u[i] = 0.1f * i;
        buffer.v[i] = 0.2f * i;
        buffer.s[i] = 0.3f * i;
        buffer.t[i] = 0.4f * i;
    }
    // The colours of vertices 0 and 4 are set; the others keep the white they are made with.
    buffer.colour[0] = 0x01020304u;
    buffer.colour[4] = 0xFF000080u;
    renderStatistics.reset();
    const VertexBuffer& clip = transformVertices(context, &buffer);
    EXPECT_EQ(renderStatistics.vertexCount, 6);
    EXPECT_EQ(clip.count, 6);
    EXPECT_EQ(clip.nx, nullptr);
    ASSERT_NE(clip.colour, nullptr);
    const Matrix expected = ((context.projection * context.axisSwap) * context.viewMatrix) * context.modelMatrix;
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(context.combined.m[k], expected.m[k]);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(clip.u[i], buffer.u[i]);
        EXPECT_EQ(clip.v[i], buffer.v[i]);
        EXPECT_EQ(clip.s[i], buffer.s[i]);
        EXPECT_EQ(clip.t[i], buffer.t[i]);
        EXPECT_EQ(clip.colour[i], i == 0 ? 0x01020304u : i == 4 ? 0xFF000080u : 0xFFFFFFFFu) << "vertex " << i;
        const Vector p = transformPoint(expected, {buffer.x[i], buffer.y[i], buffer.z[i]});
        EXPECT_NEAR(clip.x[i], p.x, 1e-4);
        EXPECT_NEAR(clip.y[i], p.y, 1e-4);
        EXPECT_NEAR(clip.z[i], p.z, 1e-4);
        EXPECT_NEAR(clip.w[i], 1.0f, 1e-6);  // the last row of every factor is (0, 0, 0, 1)
    }
    renderStatistics.reset();
}

// Both values of the flag: the vector and the scalar transform and copy.
TEST(VertexPipeline, TransformCopiesTextureCoordinatesAndCounts)
{
    detectProcessorFeatures();
    const bool sse = sseAvailable;
    for (bool useSse : {true, false}) {
        SCOPED_TRACE(useSse ? "SSE" : "scalar");
        sseAvailable = useSse && sse;
        expectTransformCopiesTextureCoordinatesAndCounts();
    }
    sseAvailable = sse;
}

// Meshes are transformed into one store that grows only for a larger mesh,
// and a smaller mesh after a larger one still gets its own count and values.
TEST(VertexPipeline, ClipSpaceStoreIsReusedAcrossMeshes)
{
    RenderContext context;
    VertexBuffer large(9, VertexBuffer::LEVEL), small(2, VertexBuffer::LEVEL);
    for (int i = 0; i < 12; ++i)
        setPosition(large, i, 1.0f, 2.0f, 3.0f);
    for (int i = 0; i < 4; ++i)
        setPosition(small, i, 7.0f + i, 8.0f, 9.0f);
    const float* firstX = transformVertices(context, &large).x;
    const VertexBuffer& clip = transformVertices(context, &small);
    EXPECT_EQ(clip.x, firstX);
    EXPECT_EQ(clip.count, 2);
    EXPECT_EQ(clip.x[1], 8.0f);  // identity matrices: the position itself
    EXPECT_EQ(transformVertices(context, &large).x, firstX);
    VertexBuffer larger(40, VertexBuffer::LEVEL);
    for (int i = 0; i < 40; ++i)
        setPosition(larger, i, 0.5f * i, 0.0f, 0.0f);
    const VertexBuffer& grown = transformVertices(context, &larger);
    EXPECT_EQ(grown.count, 40);
    EXPECT_EQ(grown.x[39], 19.5f);
    renderStatistics.reset();
}

// The product is made again whenever any one of its four factors changes,
// and comes back even over a combined matrix written from outside.
TEST(VertexPipeline, CombinedMatrixFollowsEachOfItsFactors)
{
    RenderContext context;
    Matrix RenderContext::*factors[] = {&RenderContext::projection, &RenderContext::axisSwap,
                                        &RenderContext::viewMatrix, &RenderContext::modelMatrix};
    for (int changed = 0; changed < 4; ++changed) {
        context.combine();
        context.*factors[changed] = rotation({0.1f * changed + 0.1f, 0.2f, 0.3f}) * context.*factors[changed];
        context.combined = identity();
        const Matrix expected = ((context.projection * context.axisSwap) * context.viewMatrix) * context.modelMatrix;
        const Matrix& combined = context.combine();
        EXPECT_EQ(&combined, &context.combined);
        EXPECT_EQ(std::memcmp(combined.m, expected.m, sizeof expected.m), 0) << changed;
    }
}

// Corners inside, on and outside each plane (w of either sign, NaN among them): for every plane
// mask the classification says what the clipper does with the triangle.
TEST(VertexPipeline, ClippingClassificationAgreesWithTheClipper)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {-2, -1, -0.0f, 0, 0.25f, 0.5f, 1, 2, 3, nan};
    const float ws[] = {1, 2, 0.5f, -1};
    std::mt19937 random(12345);
    auto pick = [&](const auto& from) { return from[random() % (sizeof from / sizeof from[0])]; };
    int seen[3] = {0, 0, 0};
    for (int trial = 0; trial < 20000; ++trial) {
        VertexBuffer clipSpace(3, VertexBuffer::CLIP_SPACE);
        ScreenVertex corners[3] = {};
        for (int i = 0; i < 4; ++i) {
            const float w = pick(ws);
            clipSpace.x[i] = pick(values) * w;
            clipSpace.y[i] = pick(values) * w;
            clipSpace.z[i] = pick(values) * w;
            clipSpace.w[i] = w;
            if (i < 3)
                corners[i] = {clipSpace.x[i], clipSpace.y[i], clipSpace.z[i], w, {1, 2, 3, 4}, 0.5f, 0.25f, 0, 1};
        }
        std::uint8_t inside[4];
        markInsidePlanes(clipSpace, inside);
        const int mask = int(random() & 0x7F);
        ClipState clipper;
        clipper.planeMask = mask;
        const ScreenVertex* polygon = clipper.clip(corners[0], corners[1], corners[2]);
        const bool unchanged = clipper.count == 3 && std::memcmp(polygon, corners, sizeof corners) == 0;
        const TriangleClipping clipping = classifyForClipping(mask, inside[0], inside[1], inside[2]);
        ++seen[clipping];
        switch (clipping) {
        case TRIANGLE_INSIDE:
            EXPECT_TRUE(unchanged) << trial;
            break;
        case TRIANGLE_OUTSIDE:
            EXPECT_EQ(clipper.count, 0) << trial;
            break;
        case TRIANGLE_CUT:
            EXPECT_FALSE(unchanged) << trial;
            break;
        }
    }
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_GT(seen[kind], 1000) << kind;
}

TEST(VertexPipeline, ModelMatrixMovesTheLightOnlyWithLightingOn)
{
    RenderContext context;
    context.light.position = {1, 2, 3};
    context.light.colours[1][2] = 0.4f;
    context.setModelMatrix(translation({10, 0, 0}));
    EXPECT_EQ(context.modelLight.position, (Vector{0, 0, 0}));
    EXPECT_EQ(context.modelLight.colours[1][2], 0.0f);

    context.flags |= RenderContext::LIGHTING;
    context.setModelMatrix(translation({10, 0, 0}));
    EXPECT_EQ(context.modelLight.position, (Vector{-9, 2, 3}));
    EXPECT_EQ(context.modelLight.colours[1][2], 0.4f);

    // The next frame's light under the same matrix, then another matrix.
    context.light.position = {5, 2, 3};
    context.setModelMatrix(translation({10, 0, 0}));
    EXPECT_EQ(context.modelLight.position, (Vector{-5, 2, 3}));
    context.setModelMatrix(translation({0, 1, 0}));
    EXPECT_EQ(context.modelLight.position, (Vector{5, 1, 3}));
}

class TestModel : public Model {
public:
    void load(const char*) override {}
};

// A model with one material, one lightmap and one mesh; the rig's rasterizer
// records what reaches it.
class MeshDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        detectProcessorFeatures();
        camera = walkThroughCamera();
        viewport = Viewport{&rig.display, &camera, 0, 0, RasterTestRig::WIDTH, RasterTestRig::HEIGHT};
        app::currentViewport = &viewport;
        app::frameNumber = 7;
        Material* material = new Material;
        material->texture = new Texture(Bitmap(32, 64, 64));
        model.materials.append(material);
        model.lightmaps.append(new Texture(Bitmap(32, 128, 128)));
        mesh = model.addMesh();
    }

    void TearDown() override
    {
        app::currentViewport = nullptr;
        app::frameNumber = 0;
    }

    // Triangles 100 units ahead (counter-clockwise on the screen), or
    // behind the camera.
    void makeTriangles(int count, bool behind = false) { makeTriangles(mesh, count, behind); }

    static void makeTriangles(Mesh* mesh, int count, bool behind)
    {
        const float y = behind ? -100.0f : 100.0f;
        mesh->vertexBuffer.reset(new VertexBuffer(3, VertexBuffer::LEVEL));
        setPosition(*mesh->vertexBuffer, 0, -20, y, -20);
        setPosition(*mesh->vertexBuffer, 1, 20, y, -20);
        setPosition(*mesh->vertexBuffer, 2, 0, y, 20);
        for (int i = 0; i < 3; ++i)
            mesh->vertexBuffer->u[i] = mesh->vertexBuffer->v[i] = mesh->vertexBuffer->s[i] = mesh->vertexBuffer->t[i] =
                0.0f;
        mesh->triangles.reset(new MeshTriangle[count]);
        mesh->triangleCount = count;
        for (int i = 0; i < count; ++i)
            mesh->triangles[i].vertexIndices[1] = 1, mesh->triangles[i].vertexIndices[2] = 2;
    }

    RasterTestRig rig;
    Camera camera;
    Viewport viewport;
    RenderContext context;
    TestModel model;
    Mesh* mesh = nullptr;
};

TEST_F(MeshDriver, MeshWithoutVertexBufferTouchesNothing)
{
    app::currentViewport = nullptr;
    drawMesh(context, mesh);
    EXPECT_EQ(context.combined.m[1], 0.0f);
    EXPECT_EQ(context.projection.m[0], 1.0f);
    EXPECT_TRUE(rig.triangles.empty());
}

TEST_F(MeshDriver, MissingViewportThrowsZero)
{
    makeTriangles(1);
    app::currentViewport = nullptr;
    EXPECT_THROW(drawMesh(context, mesh), int);
}

TEST_F(MeshDriver, TextureIndexIsCheckedOnlyForVisibleTriangles)
{
    makeTriangles(1, true);
    mesh->triangles[0].textureIndex = -1;
    drawMesh(context, mesh);
    EXPECT_TRUE(rig.triangles.empty());

    Mesh* front = model.addMesh();
    makeTriangles(front, 1, false);
    for (int index : {-1, 1}) {
        front->triangles[0].textureIndex = static_cast<std::int16_t>(index);
        try {
            drawMesh(context, front);
            ADD_FAILURE() << "index " << index;
        } catch (const char* message) {
            EXPECT_STREQ(message, "Array index out of bound");
        }
    }
    EXPECT_TRUE(rig.triangles.empty());
}

TEST_F(MeshDriver, LightmapIndexChoosesTheShading)
{
    makeTriangles(1);
    struct Case {
        int lightmapIndex;
        int shading;
        const Texture* lightmap;
    };
    const Case cases[] = {
        {0, Rasterizer::LIGHTMAP, model.lightmaps[0]}, {-1, Rasterizer::NONE, nullptr}, {1, Rasterizer::NONE, nullptr}};
    for (const Case& c : cases) {
        rig.triangles.clear();
        mesh->triangles[0].lightmapIndex = static_cast<std::int16_t>(c.lightmapIndex);
        drawMesh(context, mesh);
        ASSERT_EQ(rig.triangles.size(), 1u) << c.lightmapIndex;
        EXPECT_EQ((rig.triangles[0].key >> 4) & 3, c.shading) << c.lightmapIndex;
        EXPECT_EQ(rig.rasterizer.lightmap, c.lightmap);
        EXPECT_EQ(rig.rasterizer.material, model.materials[0]);
    }
}

// The view and world matrices come from the camera and the owner as they are at each mesh.
TEST_F(MeshDriver, TheCameraAndTheOwnerAreFollowedFromMeshToMesh)
{
    makeTriangles(1);
    drawMesh(context, mesh);
    ASSERT_EQ(rig.triangles.size(), 1u);
    const int x = rig.triangles[0].cornerX[0];

    camera.position.x = 10;
    drawMesh(context, mesh);
    ASSERT_EQ(rig.triangles.size(), 2u);
    EXPECT_LT(rig.triangles[1].cornerX[0], x) << "the camera moved right";

    camera.angles.z += static_cast<float>(M_PI);
    drawMesh(context, mesh);
    EXPECT_EQ(rig.triangles.size(), 2u) << "turned around";

    camera.angles.z -= static_cast<float>(M_PI);
    model.position = {0, -200, 0};
    drawMesh(context, mesh);
    EXPECT_EQ(rig.triangles.size(), 2u) << "the model moved behind the camera";
    model.position = {0, 0, 0};
    drawMesh(context, mesh);
    EXPECT_EQ(rig.triangles.size(), 3u);
}

// Runs break where the stamp or the counter changes; triangles without both make runs of
// their own kind. Drawn through the runs, every frame draws what the triangles one by one do.
TEST_F(MeshDriver, FaceRunsDrawWhatTheTrianglesDraw)
{
    makeTriangles(7);
    int stamps[2] = {-1, -1}, counters[3] = {0, 0, 0};
    struct Face {
        int* stamp;
        int* counter;
        int triangles;
    };
    const Face faces[7] = {{&stamps[0], &counters[0], 2}, {&stamps[0], &counters[0], 2}, {&stamps[1], &counters[1], 1},
                           {nullptr, nullptr, 0},         {&stamps[1], nullptr, 0},       {&stamps[0], &counters[2], 1},
                           {&stamps[1], &counters[1], 1}};
    for (int i = 0; i < 7; ++i) {
        mesh->triangles[i].faceStamp = faces[i].stamp;
        mesh->triangles[i].faceCounter = faces[i].counter;
        mesh->triangles[i].faceTriangleCount = faces[i].triangles;
    }
    mesh->indexFaceRuns();
    const int ends[] = {2, 3, 5, 6, 7};
    ASSERT_EQ(mesh->faceRuns.size(), 5u);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(mesh->faceRuns[std::size_t(k)].end, ends[k]) << k;
    EXPECT_EQ(mesh->faceRuns[2].faceStamp, nullptr);

    // Per frame: this mesh twice (its second time draws only what has no stamp), then a frame
    // whose first face an earlier leaf completed.
    std::vector<std::size_t> drawn[2];
    for (int indexed = 0; indexed < 2; ++indexed) {
        if (!indexed)
            mesh->faceRuns.clear();
        else
            mesh->indexFaceRuns();
        stamps[0] = stamps[1] = -1;
        for (int frame = 20; frame < 22; ++frame) {
            app::frameNumber = frame;
            stamps[0] = frame == 21 ? frame : stamps[0];
            for (int pass = 0; pass < 2; ++pass) {
                rig.triangles.clear();
                drawMesh(context, mesh);
                drawn[indexed].push_back(rig.triangles.size());
            }
        }
    }
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_EQ(drawn[1], (std::vector<std::size_t>{5, 2, 3, 2})) << "face 0 complete in frame 21 from the start";
}

// A face whose triangles all lie behind the camera is still counted as handed on, so that it is
// complete for the frame as when its triangles were taken one by one; one triangle in view keeps
// the face's other triangles from being passed over with it.
TEST_F(MeshDriver, AFaceOutsideTheViewIsCompletedAsOne)
{
    struct Case {
        bool behind[2];
        std::size_t drawn;
    };
    const Case cases[] = {{{true, true}, 0}, {{true, false}, 1}, {{false, true}, 1}, {{false, false}, 2}};
    for (const Case& c : cases) {
        rig.triangles.clear();
        mesh->vertexBuffer.reset(new VertexBuffer(6, VertexBuffer::LEVEL));
        VertexBuffer& buffer = *mesh->vertexBuffer;
        const float across[3][2] = {{-20, -20}, {20, -20}, {0, 20}};
        for (int i = 0; i < 6; ++i) {
            setPosition(buffer, i, across[i % 3][0], i < 3 ? 100.0f : -100.0f, across[i % 3][1]);
            buffer.u[i] = buffer.v[i] = buffer.s[i] = buffer.t[i] = 0.0f;
        }
        int stamp = -1, counter = 0;
        mesh->triangles.reset(new MeshTriangle[2]);
        mesh->triangleCount = 2;
        for (int t = 0; t < 2; ++t) {
            for (int k = 0; k < 3; ++k)
                mesh->triangles[t].vertexIndices[k] = (c.behind[t] ? 3 : 0) + k;
            mesh->triangles[t].faceStamp = &stamp;
            mesh->triangles[t].faceCounter = &counter;
            mesh->triangles[t].faceTriangleCount = 2;
        }
        mesh->indexFaceRuns();
        drawMesh(context, mesh);
        EXPECT_EQ(rig.triangles.size(), c.drawn) << c.behind[0] << c.behind[1];
        EXPECT_EQ(stamp, app::frameNumber) << c.behind[0] << c.behind[1];
        EXPECT_EQ(counter, 0) << c.behind[0] << c.behind[1];
    }
}

TEST_F(MeshDriver, SharedFaceIsDrawnOncePerFrame)
{
    makeTriangles(3);
    int stamp = -1, counter = 0;
    for (int i = 0; i < 2; ++i) {
        mesh->triangles[i].faceStamp = &stamp;
        mesh->triangles[i].faceCounter = &counter;
        mesh->triangles[i].faceTriangleCount = 2;
    }
    drawMesh(context, mesh);
    EXPECT_EQ(rig.triangles.size(), 3u);
    EXPECT_EQ(stamp, 7);
    EXPECT_EQ(counter, 0);

    // Drawn again in the same frame (another leaf): only the unstamped one.
    rig.triangles.clear();
    drawMesh(context, mesh);
    EXPECT_EQ(rig.triangles.size(), 1u);

    // Next frame: the face is drawn again.
    app::frameNumber = 8;
    rig.triangles.clear();
    drawMesh(context, mesh);
    EXPECT_EQ(rig.triangles.size(), 3u);
    EXPECT_EQ(stamp, 8);
}

}  // namespace

namespace {

TEST_F(MeshDriver, TheMaterialsLookHidesFacesOrDropsTheirLightmap)
{
    makeTriangles(1);
    struct Case {
        Material::Look look;
        bool lightmapped;
        std::size_t triangles;
        int shading;
    };
    const Case cases[] = {{Material::DRAWN, true, 1, Rasterizer::LIGHTMAP},
                          {Material::DRAWN, false, 1, Rasterizer::NONE},
                          {Material::HIDDEN, true, 0, 0}};
    for (const Case& c : cases) {
        rig.triangles.clear();
        ++app::frameNumber;
        model.materials[0]->look = c.look;
        model.materials[0]->lightmapped = c.lightmapped;
        drawMesh(context, mesh);
        ASSERT_EQ(rig.triangles.size(), c.triangles) << c.look << c.lightmapped;
        if (c.triangles) {
            EXPECT_EQ((rig.triangles[0].key >> 4) & 3, c.shading) << c.look << c.lightmapped;
        }
    }
}

// A leaf whose every face an earlier leaf of the frame has drawn costs no
// transform; one face still to draw brings the transform back.
TEST_F(MeshDriver, MeshWhoseFacesAreAllDrawnIsNotTransformed)
{
    makeTriangles(2);
    int stamps[2] = {-1, -1}, counters[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        mesh->triangles[i].faceStamp = &stamps[i];
        mesh->triangles[i].faceCounter = &counters[i];
        mesh->triangles[i].faceTriangleCount = 1;
    }
    renderStatistics.reset();
    drawMesh(context, mesh);
    EXPECT_EQ(renderStatistics.vertexCount, 3);
    EXPECT_EQ(rig.triangles.size(), 2u);

    drawMesh(context, mesh);
    EXPECT_EQ(renderStatistics.vertexCount, 3);
    EXPECT_EQ(rig.triangles.size(), 2u);

    stamps[1] = -1;
    drawMesh(context, mesh);
    EXPECT_EQ(renderStatistics.vertexCount, 6);
    EXPECT_EQ(rig.triangles.size(), 3u);
    renderStatistics.reset();
}

// A leaf transforms only the vertices of the faces it still draws: a face an earlier leaf of the
// frame completed leaves its own vertices alone, and what is drawn is what the whole transform
// drew, though another mesh has used the clip-space store in between.
TEST_F(MeshDriver, OnlyTheVerticesOfFacesStillToDrawAreTransformed)
{
    // Two quads 100 units ahead, side by side: face 0 on vertices 4-7, face 1 on 0-3, which the
    // other mesh's vertices overwrite in the store.
    mesh->vertexBuffer.reset(new VertexBuffer(8, VertexBuffer::LEVEL));
    VertexBuffer& buffer = *mesh->vertexBuffer;
    for (int i = 0; i < 8; ++i) {
        const int k = i % 4;
        setPosition(buffer, i, (i < 4 ? -30.0f : 10.0f) + (k == 1 || k == 2 ? 20.0f : 0.0f), 100,
                    k >= 2 ? 20.0f : -20.0f);
        buffer.u[i] = buffer.v[i] = buffer.s[i] = buffer.t[i] = 0.0f;
    }
    const int corners[4][3] = {{4, 5, 6}, {4, 6, 7}, {0, 1, 2}, {0, 2, 3}};
    int stamps[2] = {-1, -1}, counters[2] = {0, 0};
    mesh->triangles.reset(new MeshTriangle[4]);
    mesh->triangleCount = 4;
    for (int t = 0; t < 4; ++t) {
        std::copy(corners[t], corners[t] + 3, mesh->triangles[t].vertexIndices);
        mesh->triangles[t].faceStamp = &stamps[t / 2];
        mesh->triangles[t].faceCounter = &counters[t / 2];
        mesh->triangles[t].faceTriangleCount = 2;
    }
    mesh->indexFaceRuns();
    Mesh* other = model.addMesh();
    makeTriangles(other, 1, false);

    renderStatistics.reset();
    drawMesh(context, mesh);
    EXPECT_EQ(renderStatistics.vertexCount, 8);
    ASSERT_EQ(rig.triangles.size(), 4u);
    const std::vector<RecordedTriangle> whole = rig.triangles;

    ++app::frameNumber;
    drawMesh(context, other);
    stamps[0] = app::frameNumber;
    rig.triangles.clear();
    renderStatistics.reset();
    drawMesh(context, mesh);
    EXPECT_EQ(renderStatistics.vertexCount, 4);
    ASSERT_EQ(rig.triangles.size(), 2u);
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(rig.triangles[t].cornerX[k], whole[2 + t].cornerX[k]) << "triangle " << t << " corner " << k;
    renderStatistics.reset();
}

// A sprite faces the camera wherever the camera stands and looks: seen from 100 units, straight
// on and after the camera has circled it, it is as wide on the screen (turned to face the first
// view instead, it would be narrower by the cosine of the turn).
TEST_F(MeshDriver, ASpriteFacesTheCameraAsTheCameraCirclesIt)
{
    auto sprite = std::make_shared<ShaderDefinition>();
    sprite->name = "textures/test/sprite";
    VertexDeform turn;
    turn.kind = VertexDeform::AUTOSPRITE;
    sprite->deforms.push_back(turn);
    model.materials[0]->shader = sprite;
    mesh->vertexBuffer.reset(new VertexBuffer(4, VertexBuffer::LEVEL));
    VertexBuffer& buffer = *mesh->vertexBuffer;
    const float corners[4][2] = {{-40, -40}, {40, -40}, {40, 40}, {-40, 40}};
    for (int i = 0; i < 4; ++i) {
        setPosition(buffer, i, corners[i][0], 100, corners[i][1]);
        buffer.nx[i] = buffer.nz[i] = 0;
        buffer.ny[i] = -1;
        buffer.u[i] = buffer.v[i] = buffer.s[i] = buffer.t[i] = 0.0f;
    }
    const int triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
    mesh->triangles.reset(new MeshTriangle[2]);
    mesh->triangleCount = 2;
    for (int t = 0; t < 2; ++t)
        std::copy(triangles[t], triangles[t] + 3, mesh->triangles[t].vertexIndices);
    mesh->boundingSphere = std::make_unique<BoundingSphere>(BoundingSphere::fromVertexBuffer(&buffer));
    std::set<std::string> logged;
    prepareMeshDeforms(*mesh, logged);
    ASSERT_NE(mesh->deforms, nullptr);
    mesh->indexFaceRuns();

    const auto screenWidth = [&] {
        rig.triangles.clear();
        drawMesh(context, mesh);
        int low = RasterTestRig::WIDTH, high = 0;
        for (const RecordedTriangle& triangle : rig.triangles)
            for (int x : triangle.cornerX) {
                low = std::min(low, x);
                high = std::max(high, x);
            }
        return rig.triangles.empty() ? 0 : high - low;
    };
    const int straightOn = screenWidth();
    EXPECT_GT(straightOn, 50);
    // Yaw z looks along (sin z, cos z, 0); the camera circles the sprite's centre.
    const float z = 0.5f;
    camera.angles.z = z;
    camera.position = {-100 * std::sin(z), 100 - 100 * std::cos(z), 0};
    EXPECT_NEAR(screenWidth(), straightOn, 2);
}

}  // namespace
