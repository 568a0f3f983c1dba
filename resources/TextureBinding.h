// Materials for the texture records of a level file: image files or shader-script images.
#pragma once

#include <vector>

#include "resources/BspFormat.h"
#include "resources/String.h"

class Model;

// Appends exactly one material per record, in record order, so that a face's texture index
// is also its material's index. Images that cannot be loaded become 1 by 1 textures.
void buildMaterials(Model& model, const std::vector<BspTexture>& records,
                    const char* baseDirectory);

// The path whose image a record's material gets (".tga" before ".jpg", then the scripts).
String texturePathFor(const char* recordName, const char* baseDirectory);
