// The look of a surface: its texture, a set of lighting colours and, when the scripts define the
// surface's shader, that definition with the stage whose image the texture is.
#pragma once

#include <memory>
#include <vector>

#include "resources/Colour.h"
#include "resources/StageLook.h"
#include "resources/String.h"

class Texture;
struct ShaderDefinition;
struct ShaderStage;
struct SkyBox;

// Where a stage's texture coordinates are this frame: s' = m[0] s + m[1] t + m[2],
// t' = m[3] s + m[4] t + m[5], then the wobble of tcMod turb, by the vertex's position.
struct TextureMotionNow {
    bool moving = false;  // false: coordinates as stored
    float matrix[6] = {1, 0, 0, 0, 1, 0};
    float turbulenceAmplitude = 0.0f;
    float turbulencePhase = 0.0f;  // in periods, time included
};

class Material {
public:
    Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;
    ~Material();

    enum Look { DRAWN, HIDDEN, SKY };

    // The stage drawn with the texture, or null.
    const ShaderStage* stage() const;

    // Makes frame k of the animation the texture; frames without an image are passed over.
    void showFrame(int k);
    int frameCount() const { return int(frames_.size()); }
    int shownFrame() const { return shown_; }
    // Sets the animation's frames: the texture is frame 0, the others are taken over (null
    // for an image that could not be found).
    void setFrames(std::vector<std::unique_ptr<Texture>> others);
    // Makes the texture one that other materials share, held while the material lives; such a
    // material is not animated.
    void shareTexture(std::shared_ptr<Texture> shared);

    String name;
    Texture* texture = nullptr;  // owned, unless shared (shareTexture)
    Colour ambient{0.0f, 0.0f, 0.0f, 1.0f};
    Colour diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    Colour specular{0.0f, 0.0f, 0.0f, 1.0f};
    Colour emissive{0.0f, 0.0f, 0.0f, 1.0f};
    float shininess = 0.0f;

    std::shared_ptr<const ShaderDefinition> shader;  // null when no script defines the name
    int drawnStage = -1;                             // index into the shader's stages, or -1
    Look look = DRAWN;
    bool lightmapped = true;      // false: drawn without lightmap shading
    std::unique_ptr<SkyBox> sky;  // for SKY
    TextureMotionNow motion;      // set once per frame by the animation

    // The look of every stage of the shader, in stage order.
    std::vector<StageLook> looks;
    // The stages drawn over the first, in stage order (at most MOST_LAYERS), their images
    // loaded; and the number of stages that are not drawn because there are more, or because
    // this renderer does not draw their kind.
    static constexpr int MOST_LAYERS = 3;
    struct Layer {
        int stage;
        std::shared_ptr<Texture> texture;  // perhaps shared with other materials
        TextureMotionNow motion;  // set once per frame by the animation
    };
    std::vector<Layer> layers;
    int stagesLeftOut = 0;
    // A drawn stage (the first or a layer) takes its coordinates from the reflected view.
    bool environmentMapped = false;

private:
    // The frames not shown now; the shown one is the texture (its slot is empty).
    std::vector<std::unique_ptr<Texture>> frames_;
    std::vector<bool> present_;
    int shown_ = 0;
    std::shared_ptr<Texture> sharedTexture_;
};
