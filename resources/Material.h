// The look of a surface: its texture and a set of lighting colours.
#pragma once

#include "resources/Colour.h"
#include "resources/String.h"

class Texture;

class Material {
public:
    Material() = default;
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
    ~Material();

    String name;
    Texture* texture = nullptr;  // owned
    Colour ambient{0.0f, 0.0f, 0.0f, 1.0f};
    Colour diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Colour specular{0.0f, 0.0f, 0.0f, 1.0f};
    Colour emissive{0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 0.0f;
};
