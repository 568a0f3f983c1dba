// Shaders that change with time: animMap frames and tcMod motion, set per material once a frame.
#pragma once

#include "resources/Material.h"

class Model;
struct ShaderStage;

// The animMap frame shown at a time: floor(seconds * frequency) mod the image count; 0 for a stage
// that does not animate.
int animationFrame(const ShaderStage& stage, double seconds);

// Where the stage's tcMod lines put the texture coordinates at a time, in the level's (u, v), whose
// v runs opposite to the scripts' t.
TextureMotionNow textureMotionAt(const ShaderStage& stage, double seconds);

// Sets the frame and the motion of every material of the model, and of the cloud layers of its
// skies, for the time in seconds.
void animateMaterials(Model& model, double seconds);
