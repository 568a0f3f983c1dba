// Loading each image file of a level once.
#include "resources/SharedTextures.h"

#include "resources/Texture.h"
#include "resources/TextureBinding.h"

std::shared_ptr<Texture> SharedTextures::load(const String& path)
{
    std::shared_ptr<Texture>& texture = byPath_[path.text()];
    if (!texture)
        texture = loadTexture(path);
    return texture;
}
