// Release of a material's texture, and the stage it draws.
#include "resources/Material.h"

#include "resources/ShaderDefinition.h"
#include "resources/SkyBox.h"
#include "resources/Texture.h"

Material::Material() = default;

Material::~Material()
{
    delete texture;
}

const ShaderStage* Material::stage() const
{
    if (!shader || drawnStage < 0 || std::size_t(drawnStage) >= shader->stages.size())
        return nullptr;
    return &shader->stages[std::size_t(drawnStage)];
}
