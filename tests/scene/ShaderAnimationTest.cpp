// Shaders over time: the animMap frame shown at a time, and where tcMod lines move coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "resources/Bitmap.h"
#include "resources/Material.h"
#include "resources/Model.h"
#include "resources/ShaderDefinition.h"
#include "resources/SkyBox.h"
#include "resources/Texture.h"
#include "scene/ShaderAnimation.h"

namespace {

// Makes a stage with the given number of images; the frame tests depend on that count and the
// frequency.
ShaderStage animated(float framesPerSecond, int images)
{
    ShaderStage stage;
    stage.framesPerSecond = framesPerSecond;
    for (int i = 0; i < images; ++i)
        stage.images.push_back("frame" + std::to_string(i) + ".tga");
    return stage;
}

// At 4 frames a second with 3 images, 10.1 seconds give 40.4 steps; the whole part is 40, and 40
// modulo 3 is frame 1. A frequency of 0 and times that are infinite or not a number give frame 0.
TEST(AnimationFrameTest, FrameIsTheWholeStepsOfTimeTimesFrequencyModuloTheImages)
{
    struct Case {
        float framesPerSecond;
        int images;
        double seconds;
        int frame;
    };
    const Case cases[] = {
        {4, 3, 0.0, 0},  {4, 3, 0.24, 0},  {4, 3, 0.25, 1},     {4, 3, 0.5, 2},   {4, 3, 0.75, 0},
        {4, 3, 10.1, 1}, {0.5, 2, 1.9, 0}, {0.5, 2, 2.0, 1},    {0.5, 2, 4.0, 0}, {8, 8, 0.999, 7},
        {4, 1, 3.0, 0},  {0, 3, 5.0, 0},   {4, 3, HUGE_VAL, 0}, {4, 3, NAN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(animationFrame(animated(c.framesPerSecond, c.images), c.seconds), c.frame)
            << c.framesPerSecond << " fps, " << c.images << " images, at " << c.seconds;
}

// The empty load lets a test fill the materials by hand without a model file.
class TestModel : public Model {
public:
    void load(const char*) override {}
};

// The width serves as a label: the tests tell which frame is shown by reading it back.
std::unique_ptr<Texture> textureOfWidth(int width) { return std::make_unique<Texture>(Bitmap(32, width, 1)); }

TEST(AnimationFrameTest, MaterialsShowTheFrameOfTheTimeAndPassOverMissingImages)
{
    auto shader = std::make_shared<ShaderDefinition>();
    shader->stages.push_back(animated(2, 4));
    TestModel model;
    Material* material = new Material;
    model.materials.append(material);
    // The material's own texture is frame 0; the list given to setFrames supplies frames 1 to 3.
    // The widths are thus 1, 2, none and 8.
    material->texture = textureOfWidth(1).release();
    material->shader = shader;
    material->drawnStage = 0;
    std::vector<std::unique_ptr<Texture>> others;
    others.push_back(textureOfWidth(2));
    others.push_back(nullptr);  // its image was not found
    others.push_back(textureOfWidth(8));
    material->setFrames(std::move(others));

    struct Step {
        double seconds;
        int width;
    };
    // Frame 2 has no image: the frame before it stays.
    const Step steps[] = {{0.0, 1}, {0.5, 2}, {1.0, 2}, {1.5, 8}, {2.0, 1}, {0.6, 2}, {1.7, 8}};
    for (const Step& step : steps) {
        animateMaterials(model, step.seconds);
        EXPECT_EQ(material->texture->width(), step.width) << "at " << step.seconds;
    }
}

// One row of the table: the motions of a stage, the time, a coordinate pair and where it must end
// up.
struct MotionCase {
    const char* what;
    std::vector<TextureMotion> motions;
    double seconds;
    float u, v;                  // level coordinates before
    float expectedU, expectedV;  // after
};

// Values are stored in the order listed and there is no bounds check, so the list must not be
// longer than the values array.
TextureMotion motion(TextureMotion::Kind kind, std::initializer_list<float> values, Wave wave = {})
{
    TextureMotion m;
    m.kind = kind;
    int i = 0;
    for (float value : values)
        m.values[i++] = value;
    m.wave = wave;
    return m;
}

// In the scripts' coordinates t = 1 - v: a scroll of +t per second lowers v.
const MotionCase motionCases[] = {
    {"scroll", {motion(TextureMotion::SCROLL, {0.25f, 0.5f})}, 1.0, 0.1f, 0.2f, 0.35f, -0.3f},
    {"scroll keeps only the fraction", {motion(TextureMotion::SCROLL, {0.25f, 0})}, 13.0, 0, 0, 0.25f, 0},
    {"scale about the corner of t = 0", {motion(TextureMotion::SCALE, {2, 3})}, 5.0, 0.25f, 0.75f, 0.5f, 0.25f},
    {"rotate a quarter turn about the centre", {motion(TextureMotion::ROTATE, {90})}, 1.0, 1.0f, 0.5f, 0.5f, 1.0f},
    {"rotate by degrees per second", {motion(TextureMotion::ROTATE, {45})}, 2.0, 1.0f, 0.5f, 0.5f, 1.0f},
    {"stretch by the inverse of the wave",
     {motion(TextureMotion::STRETCH, {}, {Wave::SQUARE, 0.5f, 0, 0, 1})},
     0.0,
     1.0f,
     0.5f,
     1.5f,
     0.5f},
    {"transform", {motion(TextureMotion::TRANSFORM, {0, 1, 1, 0, 0.5f, 0})}, 0.0, 0.25f, 0.75f, 0.75f, 0.75f},
    {"in the order written: scale then scroll",
     {motion(TextureMotion::SCALE, {2, 2}), motion(TextureMotion::SCROLL, {0.5f, 0})},
     0.5,
     0.1f,
     1.0f,
     0.45f,
     1.0f},
    {"in the order written: scroll then scale",
     {motion(TextureMotion::SCROLL, {0.5f, 0}), motion(TextureMotion::SCALE, {2, 2})},
     0.5,
     0.1f,
     1.0f,
     0.7f,
     1.0f},
};

// Order matters for u = 0.1 at 0.5 seconds: scaling by 2 and then scrolling by 0.25 gives 0.45,
// while scrolling first gives (0.1 + 0.25) * 2 = 0.7. Scaling works on t: v = 0.75 is t = 0.25,
// which times 3 is 0.75, so v becomes 0.25. The square wave at 0.5 stretches by 2 about the
// centre, taking u from 1 to 0.5 + 0.5 * 2 = 1.5.
TEST(TextureMotionTest, MotionsMoveLevelCoordinatesAsTheScriptsSay)
{
    for (const MotionCase& c : motionCases) {
        ShaderStage stage;
        stage.motions = c.motions;
        TextureMotionNow now = textureMotionAt(stage, c.seconds);
        ASSERT_TRUE(now.moving) << c.what;
        // The matrix is two rows of three: the first gives the new u and the second the new v,
        // each ending in its offset.
        const float* m = now.matrix;
        EXPECT_NEAR(m[0] * c.u + m[1] * c.v + m[2], c.expectedU, 1e-5) << c.what;
        EXPECT_NEAR(m[3] * c.u + m[4] * c.v + m[5], c.expectedV, 1e-5) << c.what;
    }
}

TEST(TextureMotionTest, StillStagesDoNotMoveAndTurbulenceWobblesWithTime)
{
    // A stage without motions reports that it is not moving.
    EXPECT_FALSE(textureMotionAt(ShaderStage(), 3.0).moving);
    ShaderStage stage;
    TextureMotion turb;
    turb.kind = TextureMotion::TURB;
    // The phase is 0.5 plus 0.3 seconds at 2 cycles a second, which is 1.1; only the fraction 0.1
    // is kept. Amplitude and phase are reported apart from the matrix, whose checked entries stay
    // those of the identity.
    turb.wave = {Wave::SIN, 0, 0.25f, 0.5f, 2};
    stage.motions.push_back(turb);
    TextureMotionNow now = textureMotionAt(stage, 0.3);
    EXPECT_TRUE(now.moving);
    EXPECT_EQ(now.turbulenceAmplitude, 0.25f);
    EXPECT_NEAR(now.turbulencePhase, 0.1f, 1e-6);
    EXPECT_EQ(now.matrix[0], 1.0f);
    EXPECT_EQ(now.matrix[5], 0.0f);
}

TEST(TextureMotionTest, SkyCloudLayersEachMoveByTheirOwnStage)
{
    auto shader = std::make_shared<ShaderDefinition>();
    // One stage per scroll speed, both in the same shader, so the layers can differ only by the
    // stage they draw.
    for (float scroll : {0.1f, -0.3f}) {
        ShaderStage clouds;
        clouds.images.push_back("clouds.tga");
        clouds.motions.push_back(motion(TextureMotion::SCROLL, {scroll, 0}));
        shader->stages.push_back(clouds);
    }
    TestModel model;
    Material* sky = new Material;
    // Only the sky material is in the model's list; its cloud layers must be reached through it.
    model.materials.append(sky);
    sky->sky = std::make_unique<SkyBox>();
    for (int stage = 0; stage < 2; ++stage) {
        sky->sky->cloudLayers.push_back(std::make_unique<Material>());
        sky->sky->cloudLayers.back()->shader = shader;
        // Layer 0 takes the 0.1 scroll and layer 1 the -0.3 scroll, so after 2 seconds their
        // offsets must differ.
        sky->sky->cloudLayers.back()->drawnStage = stage;
    }
    animateMaterials(model, 2.0);
    const Material& first = *sky->sky->cloudLayers[0];
    const Material& second = *sky->sky->cloudLayers[1];
    EXPECT_TRUE(first.motion.moving);
    EXPECT_NEAR(first.motion.matrix[2], 0.2f, 1e-6);
    EXPECT_TRUE(second.motion.moving);
    EXPECT_NEAR(second.motion.matrix[2], 0.4f, 1e-6);  // -0.6, of which only the fraction counts
    // The sky material itself was given no shader, so the motion of its layers must not show up on
    // it.
    EXPECT_FALSE(sky->motion.moving);
}

}  // namespace
