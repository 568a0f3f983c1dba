// Lightmap textures from the lightmaps lump of a level file.
#pragma once

#include <vector>

#include "resources/BspFormat.h"

class Model;
class Texture;

// A 128 by 128 texture of the gamma-brightened texels, rows in file order, mip chain built.
Texture* makeLightmap(const BspLightmap& lightmap);

// Appends one lightmap texture per record, in record order, built on that many threads
// (0: TextureJobs::defaultThreads()).
void buildLightmaps(Model& model, const std::vector<BspLightmap>& lightmaps, int threads = 0);
