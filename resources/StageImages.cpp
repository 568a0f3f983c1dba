// Looks and layer images of a material's shader stages.
#include "resources/StageImages.h"

#include "app/LogFile.h"
#include "resources/Bitmap.h"
#include "resources/Material.h"
#include "resources/ShaderDefinition.h"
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

}  // namespace

void prepareStages(Material& material, const char* baseDirectory)
{
    if (!material.shader)
        return;
    const ShaderDefinition& shader = *material.shader;
    material.looks = readStageLooks(shader);
    bool dropped = material.drawnStage >= 0 &&
                   dropsAlphaTest(material.looks[std::size_t(material.drawnStage)], material.texture);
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
        Material::Layer layer{int(i), loadTexture(*path, stage.clamp), {}};
        dropped = dropsAlphaTest(material.looks[i], layer.texture.get()) || dropped;
        material.layers.push_back(std::move(layer));
    }
    material.environmentMapped = material.drawnStage >= 0 && shader.stages[std::size_t(material.drawnStage)].environment;
    for (const Material::Layer& layer : material.layers)
        material.environmentMapped = material.environmentMapped || shader.stages[std::size_t(layer.stage)].environment;
    if (dropped)
        debugLog.write("Shader %.80s: alphaFunc on an image without alpha is left out\n", shader.name.c_str());
}
