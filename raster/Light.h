// A point light: position and three RGBA colours.
#pragma once

#include "math/Vector.h"

struct Light {
    Vector position{0.0f, 0.0f, 0.0f};
    float colours[3][4] = {};
};

static_assert(sizeof(Light) == 60, "fifteen floats");
