// A parameterised test suite whose tests share one noise texture and one noise lightmap,
// made once for the suite.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "resources/Texture.h"
#include "tests/raster/ScanlineScene.h"

template <int Width, int Height, std::uint32_t TextureSeed, std::uint32_t LightmapSeed>
class NoiseTextureFixture : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
        texture = makeNoiseTexture(Width, Height, TextureSeed).release();
        lightmap = makeNoiseLightmap(LightmapSeed).release();
    }
    static inline Texture* texture = nullptr;
    static inline Texture* lightmap = nullptr;
};
