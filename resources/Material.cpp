// Release of a material's texture.
#include "resources/Material.h"

#include "resources/Texture.h"

Material::~Material()
{
    delete texture;
}
