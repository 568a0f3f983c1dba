// The stage queries of a parsed shader.
#include "resources/ShaderDefinition.h"

bool ShaderDefinition::hasLightmapStage() const
{
    for (const ShaderStage& stage : stages)
        if (stage.lightmap)
            return true;
    return false;
}

const ShaderStage* ShaderDefinition::firstImageStage() const
{
    for (const ShaderStage& stage : stages)
        if (!stage.lightmap && !stage.whiteImage && !stage.images.empty())
            return &stage;
    return nullptr;
}
