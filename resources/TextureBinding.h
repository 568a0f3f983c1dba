// Materials for the texture records of a level file: image files, shader-script images and the
// shaders the scripts define.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resources/BspFormat.h"
#include "resources/String.h"

class Model;
class Texture;
struct ShaderDefinition;
struct ShaderStage;

struct StageImage {
    int stage;    // index into the shader's stages
    String path;  // the image file
};

// Appends exactly one material per record, in record order, so that a face's texture index
// is also its material's index. Images that cannot be loaded become 1 by 1 textures. Reads the
// shader library of the data directory: a record the plain search leaves without an image file
// takes its shader's first stage image, and every record whose shader is defined carries it.
// The textures are built on that many threads (0: TextureJobs::defaultThreads()), with the
// same pixels and log lines as on one. Materials and stages that name the same image file share
// one texture, except animated ones.
void buildMaterials(Model& model, const std::vector<BspTexture>& records, const char* baseDirectory, int threads = 0);

// The path whose image a record's material gets (".tga" before ".jpg", then the scripts).
String texturePathFor(const char* recordName, const char* baseDirectory);

// The file an image name of a script stands for: as written, else its stem with ".tga", else
// with ".jpg"; none when neither exists.
std::optional<String> imageFilePath(const std::string& image, const char* baseDirectory);

// The file of a stage's image (map, clampMap or the first frame of animMap); none for $lightmap,
// $whiteimage, stages without an image and images the data does not hold.
std::optional<String> stageImagePath(const ShaderStage& stage, const char* baseDirectory);

// The first stage whose image exists as a file.
std::optional<StageImage> firstStageImage(const ShaderDefinition& shader, const char* baseDirectory);

// A texture loaded from an image file (enlarged to powers of two) with its mip chain. While a
// TextureJobs lives, the file is read at once and the texture built on its threads: it holds its
// pixels after waitForPixels, and must live until the jobs are finished.
std::unique_ptr<Texture> loadTexture(const String& path);
void waitForPixels(const Texture& texture);
