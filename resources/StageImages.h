// The stages of a material's shader beyond the one its texture shows: their looks and images.
#pragma once

class Material;
class SharedTextures;

// Reads the looks of the shader's stages and loads the images of the stages drawn over the
// first one. An alpha test on an image whose texels are all opaque is dropped (it would keep
// every pixel or none), with one logged line per shader; a clampMap stage whose image's edges
// draw nothing in its blend is marked so (emptyBeyondImage).
// The layers' images come from the load's shared textures.
void prepareStages(Material& material, const char* baseDirectory, SharedTextures& textures);
