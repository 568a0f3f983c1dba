// Looks and layer images of a material's shader stages.
#include "resources/StageImages.h"

#include <algorithm>

#include "app/LogFile.h"
#include "resources/Bitmap.h"
#include "resources/Material.h"
#include "resources/ShaderDefinition.h"
#include "resources/SharedTextures.h"
#include "resources/Texture.h"
#include "resources/TextureBinding.h"

namespace {

bool allOpaque(const Texture& texture)
{
    const std::uint32_t* pixels = texture.pixels();
    const int count = texture.width() * texture.height();
    for (int i = 0; i < count; ++i)
        if ((pixels[i] >> 24) != 0xFF)
            return false;
    return true;
}

// The stage draws an image of its own over the first stage: neither the lightmap nor the image
// of the material's texture (the kinds this renderer leaves out are passed over before).
bool isLayer(const ShaderStage& stage, int index, int drawnStage)
{
    return index != drawnStage && !stage.lightmap && !stage.images.empty();
}

// Drops the alpha test of a stage whose image has no alpha; true when it did.
bool dropsAlphaTest(StageLook& look, const Texture* texture)
{
    if (look.alphaTest == StageLook::ALPHA_ALL || !texture)
        return false;
    waitForPixels(*texture);
    if (!allOpaque(*texture))
        return false;
    look.alphaTest = StageLook::ALPHA_ALL;
    return true;
}

// The largest value of the channel (its shift) on the picture's outer ring of texels, which a
// clampMap picture repeats beyond the image; the smallest when lowest is set.
int edgeExtreme(const Texture& texture, int shift, bool lowest)
{
    const std::uint32_t* pixels = texture.pixels();
    const int width = texture.width(), height = texture.height();
    int extreme = lowest ? 255 : 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (y != 0 && y != height - 1 && x != 0 && x != width - 1)
                x = width - 1;
            const int value = int(pixels[y * width + x] >> shift) & 0xFF;
            extreme = lowest ? std::min(extreme, value) : std::max(extreme, value);
        }
    return extreme;
}

// Whether the stage's blend (or alpha test) makes the clamped image's edge texels change
// nothing, so that what lies beyond the image is left undrawn.
bool edgesDrawNothing(const StageLook& look, const Texture& texture)
{
    const int most = StageLook::EMPTY_EDGE;
    auto largest = [&](int shift) { return edgeExtreme(texture, shift, false); };
    switch (look.alphaTest) {
    case StageLook::ALPHA_GT0:
        return largest(24) == 0;
    case StageLook::ALPHA_GE128:
        return largest(24) < 128;
    case StageLook::ALPHA_LT128:
        return edgeExtreme(texture, 24, true) >= 128;
    default:
        break;
    }
    const bool colourless = largest(0) <= most && largest(8) <= most && largest(16) <= most;
    switch (look.blend) {
    case StageLook::ADD:
        return colourless;
    case StageLook::ALPHA_BLEND:
        return largest(24) <= most;
    case StageLook::PREMULTIPLIED:
        return colourless && largest(24) <= most;
    default:
        return false;
    }
}

void markEmptyBeyondImage(StageLook& look, const ShaderStage& stage, const Texture* texture)
{
    if (!stage.clamp || stage.isAnimated() || !texture || (look.blend == StageLook::OPAQUE && !look.alphaTest) ||
        look.blend == StageLook::MULTIPLY)
        return;
    waitForPixels(*texture);
    look.emptyBeyondImage = edgesDrawNothing(look, *texture);
}

}  // namespace

void prepareStages(Material& material, const char* baseDirectory, SharedTextures& textures)
{
    if (!material.shader)
        return;
    const ShaderDefinition& shader = *material.shader;
    material.looks = readStageLooks(shader);
    bool dropped = material.drawnStage >= 0 &&
                   dropsAlphaTest(material.looks[std::size_t(material.drawnStage)], material.texture);
    if (material.drawnStage >= 0)
        markEmptyBeyondImage(material.looks[std::size_t(material.drawnStage)],
                             shader.stages[std::size_t(material.drawnStage)], material.texture);
    for (std::size_t i = 0; i < shader.stages.size(); ++i) {
        const ShaderStage& stage = shader.stages[i];
        if (stage.detail && int(i) != material.drawnStage) {
            ++material.stagesLeftOut;
            continue;
        }
        if (!isLayer(stage, int(i), material.drawnStage))
            continue;
        if (material.layers.size() >= Material::MOST_LAYERS) {
            ++material.stagesLeftOut;
            continue;
        }
        std::optional<String> path = imageFilePath(stage.images[0], baseDirectory);
        if (!path)
            continue;
        Material::Layer layer{int(i), textures.load(*path), {}};
        dropped = dropsAlphaTest(material.looks[i], layer.texture.get()) || dropped;
        markEmptyBeyondImage(material.looks[i], stage, layer.texture.get());
        material.layers.push_back(std::move(layer));
    }
    material.environmentMapped = material.drawnStage >= 0 && shader.stages[std::size_t(material.drawnStage)].environment;
    for (const Material::Layer& layer : material.layers)
        material.environmentMapped = material.environmentMapped || shader.stages[std::size_t(layer.stage)].environment;
    if (dropped)
        debugLog.write("Shader %.80s: alphaFunc on an image without alpha is left out\n", shader.name.c_str());
}
