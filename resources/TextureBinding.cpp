// Choice of each texture record's image and creation of its material.
#include "resources/TextureBinding.h"

#include <cstring>

#include "resources/File.h"
#include "resources/Model.h"
#include "resources/ShaderScripts.h"

namespace {

// The record's name, which need not be terminated inside its 64 bytes.
String recordName(const BspTexture& record)
{
    char name[sizeof record.name + 1] = {};
    std::memcpy(name, record.name, sizeof record.name);
    return String(name);
}

}  // namespace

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

void buildMaterials(Model& model, const std::vector<BspTexture>& records,
                    const char* baseDirectory)
{
    for (const BspTexture& record : records) {
        String path = texturePathFor(recordName(record).text(), baseDirectory);
        model.addTexture(path.text());
    }
}
