// Sky faces against a reference computed per pixel from the view ray: which box image each pixel
// shows, where in it, at what depth, drawn once, wherever the eye stands.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "RasterTestRig.h"
#include "app/Globals.h"
#include "app/Viewport.h"
#include "math/Camera.h"
#include "math/Matrix.h"
#include "raster/ProcessorFeatures.h"
#include "raster/RenderContext.h"
#include "raster/VertexPipeline.h"
#include "resources/Material.h"
#include "resources/Mesh.h"
#include "resources/Model.h"
#include "resources/SkyBox.h"
#include "resources/Texture.h"

namespace {

const float pi = 3.14159265358979323846f;
const float ceiling = 300.0f;  // the sky plane z = ceiling, seen from below
const float nearDistance = 10.0f;
const float farDistance = 5000.0f;

class SkyModel : public Model {
public:
    void load(const char*) override {}
};

std::unique_ptr<Material> solidMaterial(int width)
{
    auto material = std::make_unique<Material>();
    material->texture = new Texture(Bitmap(32, width, width));
    return material;
}

struct Expected {
    int face;
    float u, v;
    float margin;  // how far the ray is from the face's edges, in face units
};

// The reference: the box face a direction goes through and the image coordinates there (u to the
// right, v up, as the face is seen from inside the box; the up face has -x at its top, the down
// face +x).
Expected expectedFor(const Vector& d)
{
    float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    Expected e{};
    float s, t, m;
    if (ax >= ay && ax >= az) {
        m = ax;
        e.face = d.x > 0 ? SkyBox::RIGHT : SkyBox::LEFT;
        s = d.x > 0 ? -d.y : d.y;
        t = d.z;
    } else if (ay >= az) {
        m = ay;
        e.face = d.y > 0 ? SkyBox::BACK : SkyBox::FRONT;
        s = d.y > 0 ? d.x : -d.x;
        t = d.z;
    } else {
        m = az;
        e.face = d.z > 0 ? SkyBox::UP : SkyBox::DOWN;
        s = -d.y;
        t = d.z > 0 ? -d.x : d.x;
    }
    e.u = 0.5f * (s / m + 1);
    e.v = 0.5f * (t / m + 1);
    e.margin = std::fmin(1 - std::fabs(s / m), 1 - std::fabs(t / m));
    return e;
}

// The reference of a cloud layer: where the ray from the eye meets a sphere of radius 4096 + height
// whose centre lies 4096 below the eye, in units of the dome's half width at the eye's level, then
// moved by the layer's scroll.
void expectedCloudsFor(const Vector& d, float height, const float scroll[2], float& u, float& v)
{
    const double radius = 4096, length = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    const double x = d.x / length, y = d.y / length, z = d.z / length;
    // |t (x, y, z) + (0, 0, radius)| = radius + height, for t > 0.
    const double outer = radius + height;
    const double t = -radius * z + std::sqrt(radius * radius * z * z + outer * outer - radius * radius);
    const double halfWidth = 2 * std::sqrt(height * (2 * radius + height));
    u = float(t * x / halfWidth) + scroll[0];
    v = float(t * y / halfWidth) + scroll[1];
}

// The last thing drawn over a span of the box: its depth, and the cloud layer (-1: the box).
struct DrawnSpan {
    float z;
    int layer;
};

class SkyView : public ::testing::Test {
protected:
    void SetUp() override
    {
        detectProcessorFeatures();
        camera.frustum.planes[Frustum::Near].d = -nearDistance;
        camera.frustum.planes[Frustum::Far].d = farDistance;
        camera.setFieldOfView(pi / 2);
        viewport = Viewport{&rig.display, &camera, 0, 0, RasterTestRig::WIDTH, RasterTestRig::HEIGHT};
        app::currentViewport = &viewport;
        app::frameNumber = 3;

        Material* sky = new Material;
        sky->texture = new Texture(Bitmap(32, 2, 2));
        sky->look = Material::SKY;
        sky->sky = std::make_unique<SkyBox>();
        for (int f = 0; f < SkyBox::FACE_COUNT; ++f) {
            sky->sky->faces[f] = solidMaterial(8 << f);
            faceOf[sky->sky->faces[f]->texture] = f;
        }
        model.materials.append(sky);
        skyMaterial = sky;

        // A square ceiling far wider than the view, as two triangles facing down.
        Mesh* mesh = model.addMesh();
        mesh->vertexBuffer.reset(new VertexBuffer(4, VertexBuffer::LEVEL));
        const float corners[4][2] = {{-4000, -4000}, {4000, -4000}, {4000, 4000}, {-4000, 4000}};
        for (int i = 0; i < 4; ++i) {
            mesh->vertexBuffer->x[i] = corners[i][0];
            mesh->vertexBuffer->y[i] = corners[i][1];
            mesh->vertexBuffer->z[i] = ceiling;
            mesh->vertexBuffer->u[i] = mesh->vertexBuffer->v[i] = 0;
            mesh->vertexBuffer->s[i] = mesh->vertexBuffer->t[i] = 0;
        }
        mesh->triangles.reset(new MeshTriangle[2]);
        mesh->triangleCount = 2;
        const int indices[2][3] = {{0, 2, 1}, {0, 3, 2}};
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 3; ++j)
                mesh->triangles[k].vertexIndices[j] = indices[k][j];
        skyMesh = mesh;
    }

    void TearDown() override
    {
        app::currentViewport = nullptr;
        app::frameNumber = 0;
    }

    // The world direction of the ray through a pixel centre.
    Vector rayThrough(float x, float y) const
    {
        const float scale = RasterTestRig::WIDTH / (2 * camera.tanHalfFieldOfView);
        Vector view{(x - RasterTestRig::WIDTH / 2.0f) / scale, 1, (RasterTestRig::HEIGHT / 2.0f - y) / scale};
        Matrix toWorld = inverse(camera.viewMatrix());
        Vector end = transformPoint(toWorld, view);
        return {end.x - camera.position.x, end.y - camera.position.y, end.z - camera.position.z};
    }

    // Depth of the ceiling along a ray, as the pipeline stores it.
    float depthAlong(const Vector& d) const
    {
        float along = (ceiling - camera.position.z) / d.z;
        Vector forward = rayThrough(RasterTestRig::WIDTH / 2.0f, RasterTestRig::HEIGHT / 2.0f);
        float forwardDistance = along * (d.x * forward.x + d.y * forward.y + d.z * forward.z);
        float l = farDistance / (farDistance - nearDistance);
        return 0.99f * l * (1 - nearDistance / forwardDistance);
    }

    // 1 when the ray meets the ceiling square before the far plane, 0 when it misses, -1 when it
    // runs too close to an edge of the square or to the far plane to say.
    int meetsCeiling(const Vector& d) const
    {
        if (d.z <= 0)
            return 0;
        float along = (ceiling - camera.position.z) / d.z;
        float x = std::fabs(camera.position.x + along * d.x);
        float y = std::fabs(camera.position.y + along * d.y);
        Vector forward = rayThrough(RasterTestRig::WIDTH / 2.0f, RasterTestRig::HEIGHT / 2.0f);
        float distance = along * (d.x * forward.x + d.y * forward.y + d.z * forward.z);
        float outside = std::fmax(std::fmax(x, y) - 4000, distance - farDistance);
        return outside < -20 ? 1 : outside > 20 ? 0 : -1;
    }

    void drawFrom(const Vector& eye, float yaw, float pitch)
    {
        camera.position = eye;
        camera.angles = {-pitch, 0, pi / 2 - yaw};
        rig.spans.clear();
        ++app::frameNumber;
        drawMesh(context, skyMesh);
    }

    // Adds a cloud layer of the sky's shader: its stage drawn in the blend, moved by the scroll.
    void addCloudLayer(int blend, float scrollS, float scrollT)
    {
        const int stage = int(skyMaterial->sky->cloudLayers.size());
        skyMaterial->sky->cloudLayers.push_back(solidMaterial(4));
        Material& clouds = *skyMaterial->sky->cloudLayers.back();
        clouds.drawnStage = stage;
        clouds.motion.moving = true;
        clouds.motion.matrix[2] = scrollS;
        clouds.motion.matrix[5] = scrollT;
        layerOf[clouds.texture] = stage;
        StageLook look;
        look.blend = blend;
        look.depthWrite = false;
        skyMaterial->looks.push_back(look);
    }

    // A span of a cloud layer: where the box span of the same pixels left its depth and just after
    // the layer before it there, blended as its stage asks without writing depth, at the
    // reference's coordinates.
    void checkCloudSpan(const RecordedSpan& span, int layer, std::map<std::tuple<int, int, int>, DrawnSpan>& drawn)
    {
        auto before = drawn.find({span.row, span.lx, span.rx});
        ASSERT_NE(before, drawn.end()) << "clouds where no box was drawn before " << span.lx << "," << span.row;
        EXPECT_EQ(span.z, before->second.z) << span.lx << "," << span.row;
        EXPECT_EQ(before->second.layer, layer - 1) << "layers out of order at " << span.lx << "," << span.row;
        before->second.layer = layer;
        const Material& clouds = *skyMaterial->sky->cloudLayers[std::size_t(layer)];
        EXPECT_EQ((span.key >> 2) & 3, Rasterizer::WRAP);
        EXPECT_EQ((span.key >> 10) & 7, skyMaterial->looks[std::size_t(layer)].blend);
        EXPECT_EQ((span.key >> 13) & 1, 1) << "the clouds write depth";
        EXPECT_EQ((span.key >> 14) & 1, Rasterizer::DEPTH_EQUAL);
        const float scroll[2] = {clouds.motion.matrix[2], clouds.motion.matrix[5]};
        float u, v;
        expectedCloudsFor(rayThrough(span.lx + 0.5f, span.row + 0.5f), skyMaterial->sky->cloudHeight, scroll, u, v);
        // The dome is drawn as flat cells an eighth of a box face wide, which strays from the
        // curved mapping by up to about 0.025 of the texture.
        EXPECT_NEAR(span.u / span.w, u, 0.03) << span.lx << "," << span.row;
        EXPECT_NEAR(span.v / span.w, v, 0.03) << span.lx << "," << span.row;
    }

    // Checks every span's first pixel against the reference and the coverage of the whole view;
    // each cloud layer covers every pixel of the box once more.
    void checkView()
    {
        ASSERT_FALSE(rig.spans.empty());
        std::vector<int> covered(RasterTestRig::WIDTH * RasterTestRig::HEIGHT, 0);
        std::vector<std::vector<int>> clouded(layerOf.size(), std::vector<int>(covered.size(), 0));
        std::map<std::tuple<int, int, int>, DrawnSpan> drawn;
        int checked = 0;
        for (const RecordedSpan& span : rig.spans) {
            if (span.lx >= span.rx)
                continue;  // an empty span draws nothing, and another triangle may have one at its place
            auto layer = layerOf.find(span.texture);
            if (layer != layerOf.end()) {
                for (int x = span.lx; x < span.rx; ++x)
                    ++clouded[std::size_t(layer->second)][span.row * RasterTestRig::WIDTH + x];
                checkCloudSpan(span, layer->second, drawn);
                continue;
            }
            drawn[{span.row, span.lx, span.rx}] = DrawnSpan{span.z, -1};
            for (int x = span.lx; x < span.rx; ++x)
                ++covered[span.row * RasterTestRig::WIDTH + x];
            Vector d = rayThrough(span.lx + 0.5f, span.row + 0.5f);
            Expected e = expectedFor(d);
            ASSERT_TRUE(faceOf.count(span.texture)) << "a sky pixel without a box image";
            EXPECT_EQ((span.key >> 2) & 3, Rasterizer::CLAMP);
            EXPECT_EQ((span.key >> 4) & 3, Rasterizer::NONE);
            EXPECT_EQ(span.key >> 8, 0) << "the box is drawn opaque";
            EXPECT_NEAR(span.z, depthAlong(d), 2e-4) << span.lx << "," << span.row;
            if (e.margin < 0.02f)
                continue;  // the pixel's ray runs along an edge of the box
            EXPECT_EQ(faceOf[span.texture], e.face) << span.lx << "," << span.row;
            EXPECT_NEAR(span.u / span.w, e.u, 0.01) << span.lx << "," << span.row;
            EXPECT_NEAR(span.v / span.w, e.v, 0.01) << span.lx << "," << span.row;
            ++checked;
        }
        EXPECT_GT(checked, 100);
        for (std::size_t layer = 0; layer < clouded.size(); ++layer)
            EXPECT_EQ(clouded[layer], covered) << "cloud layer " << layer;
        for (int y = 0; y < RasterTestRig::HEIGHT; ++y)
            for (int x = 0; x < RasterTestRig::WIDTH; ++x) {
                int expected = meetsCeiling(rayThrough(x + 0.5f, y + 0.5f));
                if (expected >= 0) {
                    ASSERT_EQ(covered[y * RasterTestRig::WIDTH + x], expected) << x << "," << y;
                }
            }
    }

    void checkEveryView();

    RasterTestRig rig;
    Camera camera;
    Viewport viewport;
    RenderContext context;
    SkyModel model;
    Material* skyMaterial = nullptr;
    Mesh* skyMesh = nullptr;
    std::map<const void*, int> faceOf;
    std::map<const void*, int> layerOf;  // a cloud layer's texture: its stage
};

struct View {
    Vector eye;
    float yawDegrees, pitchDegrees;
};

// Straight up, across the corner of three faces, and level with the horizon; then the same
// directions from eyes elsewhere under the ceiling.
const View views[] = {{{0, 0, 0}, 30, 89},
                      {{0, 0, 0}, 45, 35},
                      {{0, 0, 0}, 200, 10},
                      {{900, -700, 150}, 45, 35},
                      {{-2500, 1800, -400}, 200, 10},
                      {{10, 20, 280}, 300, 60}};

void SkyView::checkEveryView()
{
    for (const View& view : views) {
        SCOPED_TRACE(::testing::Message() << "eye " << view.eye.x << "," << view.eye.y << "," << view.eye.z << " yaw "
                                          << view.yawDegrees << " pitch " << view.pitchDegrees);
        drawFrom(view.eye, view.yawDegrees * pi / 180, view.pitchDegrees * pi / 180);
        checkView();
    }
}

TEST_F(SkyView, EachPixelShowsItsBoxFaceOnceAtTheCeilingsDepthFromAnyEye) { checkEveryView(); }

// The clouds' stage (0 of the sky's shader) adds over the box; its scroll has moved it this frame.
TEST_F(SkyView, ACloudLayerIsBlendedOverEachBoxPixelAtItsDepthMovedByItsScroll)
{
    addCloudLayer(Rasterizer::ADD, 0.25f, -0.375f);
    checkEveryView();
}

// Clouds added over the box and then darkened by a second image, as sky scripts often do: each
// layer is drawn over every box pixel, in stage order, in its own blend, moved by its own scroll.
TEST_F(SkyView, EveryCloudLayerIsBlendedOverTheBoxInStageOrderWithItsOwnBlendAndScroll)
{
    addCloudLayer(Rasterizer::ADD, 0.25f, -0.375f);
    addCloudLayer(Rasterizer::MULTIPLY, -0.125f, 0.5f);
    checkEveryView();
}

// Where the box has no image the first layer is drawn opaque, and the second over it.
TEST_F(SkyView, DirectionsWithoutABoxImageShowTheCloudLayersWrapped)
{
    addCloudLayer(Rasterizer::ADD, 0, 0);
    addCloudLayer(Rasterizer::MULTIPLY, 0.5f, 0);
    const void* firstLayer = skyMaterial->sky->cloudLayers[0]->texture;
    const void* secondLayer = skyMaterial->sky->cloudLayers[1]->texture;
    skyMaterial->sky->faces[SkyBox::UP].reset();
    drawFrom({0, 0, 0}, 0, 60 * pi / 180);
    std::map<std::tuple<int, int, int>, const void*> lastDrawn;
    int cloudSpans = 0, secondSpans = 0;
    for (const RecordedSpan& span : rig.spans) {
        const std::tuple<int, int, int> pixels{span.row, span.lx, span.rx};
        const void* under = lastDrawn.count(pixels) ? lastDrawn[pixels] : nullptr;
        lastDrawn[pixels] = span.texture;
        Expected e = expectedFor(rayThrough(span.lx + 0.5f, span.row + 0.5f));
        if (e.margin < 0.02f)
            continue;
        if (e.face != SkyBox::UP) {
            if (span.texture != firstLayer && span.texture != secondLayer) {
                EXPECT_EQ(faceOf[span.texture], e.face);
            }
            continue;
        }
        EXPECT_EQ((span.key >> 2) & 3, Rasterizer::WRAP);
        if (span.texture == firstLayer) {
            EXPECT_EQ(span.key >> 8, 0) << "the first layer is drawn opaque where the box has no image";
            ++cloudSpans;
        } else {
            ASSERT_EQ(span.texture, secondLayer);
            EXPECT_EQ(under, firstLayer) << span.lx << "," << span.row;
            EXPECT_EQ((span.key >> 10) & 7, Rasterizer::MULTIPLY);
            EXPECT_EQ((span.key >> 14) & 1, Rasterizer::DEPTH_EQUAL);
            ++secondSpans;
        }
    }
    EXPECT_GT(cloudSpans, 20);
    EXPECT_EQ(secondSpans, cloudSpans);
}

}  // namespace
