// Loading a sky shader's far box and cloud layers.
#include "resources/SkyBox.h"

#include <string>

#include "app/LogFile.h"
#include "resources/Material.h"
#include "resources/ShaderDefinition.h"
#include "resources/Texture.h"
#include "resources/TextureBinding.h"

namespace {

std::unique_ptr<Material> materialFromImage(const String& path)
{
    auto material = std::make_unique<Material>();
    material->texture = loadTexture(path).release();
    return material;
}

}  // namespace

SkyBox::SkyBox() = default;
SkyBox::~SkyBox() = default;

std::unique_ptr<SkyBox> loadSkyBox(const std::shared_ptr<const ShaderDefinition>& definition, const char* baseDirectory)
{
    const ShaderDefinition& shader = *definition;
    static const char* const suffixes[SkyBox::FACE_COUNT] = {"_rt", "_lf", "_bk", "_ft", "_up", "_dn"};
    auto sky = std::make_unique<SkyBox>();
    sky->cloudHeight = shader.cloudHeight;
    if (!shader.farBox.empty() && shader.farBox != "-") {
        int missing = 0;
        for (int face = 0; face < SkyBox::FACE_COUNT; ++face) {
            // Only the stems are given: ".tga" first, then ".jpg".
            std::optional<String> path = imageFilePath(shader.farBox + suffixes[face], baseDirectory);
            if (path)
                sky->faces[face] = materialFromImage(*path);
            else
                ++missing;
        }
        // The data's scripts name a box "full" that has no images at all where they mean clouds
        // only; a box with some of its images is one whose others are missing.
        if (missing > 0 && missing < SkyBox::FACE_COUNT)
            debugLog.write(
                "Shader %.100s: %d of the six images of the sky box %.60s are missing; the clouds show there\n",
                shader.name.c_str(), missing, shader.farBox.c_str());
    }
    for (std::size_t stage = 0; stage < shader.stages.size(); ++stage) {
        std::optional<String> path = stageImagePath(shader.stages[stage], baseDirectory);
        if (!path)
            continue;
        std::unique_ptr<Material> layer = materialFromImage(*path);
        layer->shader = definition;
        layer->drawnStage = int(stage);
        sky->cloudLayers.push_back(std::move(layer));
    }
    return sky;
}
