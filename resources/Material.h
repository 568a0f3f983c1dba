// The look of a surface: its texture, a set of lighting colours and, when the scripts define the
// surface's shader, that definition with the stage whose image the texture is.
#pragma once

#include <memory>

#include "resources/Colour.h"
#include "resources/String.h"

class Texture;
struct ShaderDefinition;
struct ShaderStage;

class Material {
public:
    Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
    ~Material();

    // The stage drawn with the texture, or null.
    const ShaderStage* stage() const;

    String name;
    Texture* texture = nullptr;  // owned
    Colour ambient{0.0f, 0.0f, 0.0f, 1.0f};
    Colour diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Colour specular{0.0f, 0.0f, 0.0f, 1.0f};
    Colour emissive{0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 0.0f;

    std::shared_ptr<const ShaderDefinition> shader;  // null when no script defines the name
    int drawnStage = -1;                             // index into the shader's stages, or -1
};
