// The stage queries of a parsed shader.
#include "resources/ShaderDefinition.h"

// Scans the stages in script order for the first match, reporting none as -1 or null.
int ShaderDefinition::lightmapStage() const
{
    for (std::size_t i = 0; i < stages.size(); ++i)
        if (stages[i].lightmap)
            return int(i);
    return -1;
}

const ShaderStage* ShaderDefinition::firstImageStage() const
{
    // The result points into stages, so changing that vector can invalidate it.
    for (const ShaderStage& stage : stages)
        if (!stage.lightmap && !stage.whiteImage && !stage.images.empty())
            return &stage;
    return nullptr;
}
