// Evaluating animMap and tcMod for a time: one affine map per material per frame.
#include "scene/ShaderAnimation.h"

#include <cmath>

#include "resources/Model.h"
#include "resources/ShaderDefinition.h"
#include "resources/SkyBox.h"

namespace {

const double pi = 3.14159265358979323846;

// 2 x 3 affine maps of (s, t): s' = m[0] s + m[1] t + m[2], t' = m[3] s + m[4] t + m[5].
struct Affine {
    double m[6] = {1, 0, 0, 0, 1, 0};
};

// a after b.
Affine compose(const Affine& a, const Affine& b)
{
    Affine r;
    r.m[0] = a.m[0] * b.m[0] + a.m[1] * b.m[3];
    r.m[1] = a.m[0] * b.m[1] + a.m[1] * b.m[4];
    r.m[2] = a.m[0] * b.m[2] + a.m[1] * b.m[5] + a.m[2];
    r.m[3] = a.m[3] * b.m[0] + a.m[4] * b.m[3];
    r.m[4] = a.m[3] * b.m[1] + a.m[4] * b.m[4];
    r.m[5] = a.m[3] * b.m[2] + a.m[4] * b.m[5] + a.m[5];
    return r;
}

double fraction(double x) { return std::isfinite(x) ? x - std::floor(x) : 0.0; }

// Scales by (a, b) about the texture's centre.
Affine aboutCentre(double a, double b) { return {{a, 0, 0.5 - 0.5 * a, 0, b, 0.5 - 0.5 * b}}; }

Affine motionAt(const TextureMotion& motion, double seconds)
{
    const float* v = motion.values;
    switch (motion.kind) {
    case TextureMotion::SCROLL:
        // Whole textures repeat, so only the fraction of the offset matters; it keeps the
        // coordinates small however long the program runs.
        return {{1, 0, fraction(v[0] * seconds), 0, 1, fraction(v[1] * seconds)}};
    case TextureMotion::SCALE:
        return {{v[0], 0, 0, 0, v[1], 0}};
    case TextureMotion::ROTATE: {
        double degrees = std::fmod(double(v[0]) * seconds, 360.0);
        double angle = std::isfinite(degrees) ? -degrees * pi / 180 : 0.0;
        double c = std::cos(angle), s = std::sin(angle);
        return {{c, -s, 0.5 - 0.5 * c + 0.5 * s, s, c, 0.5 - 0.5 * s - 0.5 * c}};
    }
    case TextureMotion::STRETCH: {
        double value = motion.wave.at(seconds);
        // A wave through zero would stretch without bound; it stops at a thousandfold.
        double scale = std::fabs(value) < 1e-3 ? (value < 0 ? -1e3 : 1e3) : 1.0 / value;
        return aboutCentre(scale, scale);
    }
    case TextureMotion::TRANSFORM:
        return {{v[0], v[2], v[4], v[1], v[3], v[5]}};
    case TextureMotion::TURB:
        break;
    }
    return {};
}

void animate(Material& material, double seconds)
{
    const ShaderStage* stage = material.stage();
    if (!stage)
        return;
    material.showFrame(animationFrame(*stage, seconds));
    material.motion = textureMotionAt(*stage, seconds);
}

}  // namespace

int animationFrame(const ShaderStage& stage, double seconds)
{
    if (!stage.isAnimated())
        return 0;
    double step = std::floor(seconds * double(stage.framesPerSecond));
    if (!std::isfinite(step))
        return 0;
    double count = double(stage.images.size());
    double frame = std::fmod(step, count);
    return int(frame < 0 ? frame + count : frame);
}

TextureMotionNow textureMotionAt(const ShaderStage& stage, double seconds)
{
    TextureMotionNow now;
    if (stage.motions.empty())
        return now;
    Affine scripts;
    for (const TextureMotion& motion : stage.motions) {
        if (motion.kind == TextureMotion::TURB) {
            now.turbulenceAmplitude = motion.wave.amplitude;
            now.turbulencePhase = float(fraction(motion.wave.phase + seconds * motion.wave.frequency));
        } else {
            scripts = compose(motionAt(motion, seconds), scripts);
        }
    }
    // The level's v is 1 - t: the same map seen through that flip on both sides.
    const Affine flip{{1, 0, 0, 0, -1, 1}};
    Affine level = compose(flip, compose(scripts, flip));
    now.moving = true;
    for (int i = 0; i < 6; ++i)
        now.matrix[i] = float(level.m[i]);
    return now;
}

void animateMaterials(Model& model, double seconds)
{
    for (int i = 0; i < model.materials.size(); ++i) {
        Material& material = *model.materials[i];
        animate(material, seconds);
        for (Material::Layer& layer : material.layers)
            layer.motion = textureMotionAt(material.shader->stages[std::size_t(layer.stage)], seconds);
        if (material.sky)
            for (const std::unique_ptr<Material>& clouds : material.sky->cloudLayers)
                animate(*clouds, seconds);
    }
}
