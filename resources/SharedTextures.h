// The textures of one level load, one per image file: the materials and stages that name the
// same file share its texture, read, decoded and given its mip chain once.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "resources/String.h"

class Texture;

class SharedTextures {
public:
    // The file's texture, loaded (loadTexture) on the first call for its path.
    std::shared_ptr<Texture> load(const String& path);

private:
    std::unordered_map<std::string, std::shared_ptr<Texture>> byPath_;
};
