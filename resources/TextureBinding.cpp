// Choice of each texture record's image and creation of its material.
#include "resources/TextureBinding.h"

#include <cstring>
#include <string>

#include "app/LogFile.h"
#include "resources/Bitmap.h"
#include "resources/File.h"
#include "resources/Model.h"
#include "resources/ShaderDefinition.h"
#include "resources/ShaderLibrary.h"
#include "resources/ShaderScripts.h"
#include "resources/SharedTextures.h"
#include "resources/SkyBox.h"
#include "resources/Texture.h"
#include "resources/TextureJobs.h"
#include "resources/StageImages.h"

namespace {

// The record's name, which need not be terminated inside its 64 bytes.
String recordName(const BspTexture& record)
{
    char name[sizeof record.name + 1] = {};
    std::memcpy(name, record.name, sizeof record.name);
    return String(name);
}

// The other frames of an animated stage, null where an image is missing.
void loadAnimationFrames(Material& material, const char* baseDirectory)
{
    const ShaderStage* stage = material.stage();
    if (!stage || !stage->isAnimated())
        return;
    std::vector<std::unique_ptr<Texture>> others;
    for (std::size_t i = 1; i < stage->images.size(); ++i) {
        std::optional<String> path = imageFilePath(stage->images[i], baseDirectory);
        if (!path)
            debugLog.write("Shader %.100s: the animMap image %.100s is missing; that frame is passed over\n",
                           material.shader->name.c_str(), stage->images[i].c_str());
        others.push_back(path ? loadTexture(*path) : nullptr);
    }
    material.setFrames(std::move(others));
}

// What the renderer does with the material's faces, from the record's surface flags and its
// shader's surface keywords. The flags matter where no script says nodraw: a patch the compiler
// also wrote as triangles lies on them and would show through them.
void setLook(Material& material, const BspTexture& record, const char* baseDirectory)
{
    const bool neverDrawn = (record.flags & bspSurfaceNoDraw) != 0;
    if (neverDrawn)
        material.look = Material::HIDDEN;
    if (!material.shader)
        return;
    const ShaderDefinition& shader = *material.shader;
    // A shader without stages says nothing of lightmaps; its image is drawn as before.
    material.lightmapped = !shader.has(ShaderDefinition::NOLIGHTMAP) &&
                           (shader.stages.empty() || shader.hasLightmapStage());
    if (neverDrawn || shader.has(ShaderDefinition::NODRAW)) {
        material.look = Material::HIDDEN;
    } else if (shader.hasSky || shader.has(ShaderDefinition::SKY)) {
        material.look = Material::SKY;
        material.sky = loadSkyBox(material.shader, baseDirectory);
    }
}

}  // namespace

std::unique_ptr<Texture> loadTexture(const String& path)
{
    // The file is read here, in the load's order; the rest may be done on another thread.
    auto image = std::make_shared<Bitmap>();
    auto read = std::make_shared<Bitmap::ReadFile>(image->readFile(path.text()));
    auto make = [image, read] {
        image->decodeRead(*read);
        image->enlargeToPowerOfTwo();
        auto texture = std::make_unique<Texture>();
        texture->adoptWithMipChain(*image);
        return texture;
    };
    if (TextureJobs* jobs = TextureJobs::current())
        return jobs->build(make);
    return make();
}

void waitForPixels(const Texture& texture)
{
    if (TextureJobs* jobs = TextureJobs::current())
        jobs->finish(texture);
}

std::optional<String> imageFilePath(const std::string& image, const char* baseDirectory)
{
    String asWritten = String(baseDirectory) + image.c_str();
    if (fileExists(asWritten.text()))
        return asWritten;
    // The scripts name ".tga" files that the data holds as ".jpg" and the other way round.
    std::size_t dot = image.find_last_of('.');
    std::size_t slash = image.find_last_of('/');
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? image.substr(0, dot)
                                                                                               : image;
    for (const char* extension : {".tga", ".jpg"}) {
        String path = String(baseDirectory) + (stem + extension).c_str();
        if (fileExists(path.text()))
            return path;
    }
    return std::nullopt;
}

std::optional<String> stageImagePath(const ShaderStage& stage, const char* baseDirectory)
{
    if (stage.images.empty())
        return std::nullopt;  // $lightmap, $whiteimage and stages without an image
    return imageFilePath(stage.images[0], baseDirectory);
}

std::optional<StageImage> firstStageImage(const ShaderDefinition& shader, const char* baseDirectory)
{
    for (std::size_t i = 0; i < shader.stages.size(); ++i)
        if (std::optional<String> path = stageImagePath(shader.stages[i], baseDirectory))
            return StageImage{int(i), *path};
    return std::nullopt;
}

String texturePathFor(const char* recordName, const char* baseDirectory)
{
    String base(baseDirectory);
    String stem = base + recordName;
    String targa = stem + ".tga";
    if (fileExists(targa.text()))
        return targa;
    String jpeg = stem + ".jpg";
    if (fileExists(jpeg.text()))
        return jpeg;
    // Not an image file: a shader name. Without a script entry the stem is empty and
    // the ".jpg" path below fails to load, leaving a 1 by 1 texture.
    std::optional<String> image = findInScripts(baseDirectory, recordName);
    String found = base + (image ? image->text() : "");
    String foundTarga = found + ".tga";
    if (fileExists(foundTarga.text()))
        return foundTarga;
    return found + ".jpg";
}

void buildMaterials(Model& model, const std::vector<BspTexture>& records, const char* baseDirectory, int threads)
{
    TextureJobs jobs(threads > 0 ? threads : TextureJobs::defaultThreads());
    SharedTextures textures;
    KeptScriptTexts scripts;
    ShaderLibrary library;
    library.load(baseDirectory);
    for (const BspTexture& record : records) {
        String name = recordName(record);
        String path = texturePathFor(name.text(), baseDirectory);
        std::shared_ptr<const ShaderDefinition> shader = library.find(name.text());
        std::optional<StageImage> image = shader ? firstStageImage(*shader, baseDirectory) : std::nullopt;
        // The image the plain search finds stays; a shader's own image fills in where it finds none.
        if (image && !fileExists(path.text()))
            path = image->path;
        Material* material = new Material;
        model.materials.append(material);
        material->name = name;
        material->shader = std::move(shader);
        material->drawnStage = image ? image->stage : -1;
        // An animated material's frames take turns as its texture; it keeps them to itself.
        const ShaderStage* stage = material->stage();
        if (stage && stage->isAnimated())
            material->texture = loadTexture(path).release();
        else
            material->shareTexture(textures.load(path));
        setLook(*material, record, baseDirectory);
        loadAnimationFrames(*material, baseDirectory);
        prepareStages(*material, baseDirectory, textures);
    }
    jobs.finishAll();
}
