// Plain-text search of the shader scripts.
#include "resources/ShaderScripts.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "resources/File.h"

// Turns a shader name into an image name by scanning script text, without parsing it.
// findInScripts tries the table's entries in order, findInScript obtains one script's text and
// findImageInText scans it. Texts come from the innermost living KeptScriptTexts when it has them,
// otherwise from disk, after which they are stored there. Those objects form a chain through
// innermostKept, so they must be destroyed in the reverse order of their creation.
const char* const shaderScripts[shaderScriptCount] = {
    "common.shader",       "gfx.shader",         "sky.shader",         "liquid.shader",       "organics.shader",
    "hell.shader",         "eerie.shader",       "sfx.shader",         "ctf.shader",          "skin.shader",
    "base.shader",         "base_button.shader", "base_floor.shader",  "base_light.shader",   "base_object.shader",
    "base_support.shader", "base_trim.shader",   "base_wall.shader",   "gothic_block.shader", "gothic_floor.shader",
    "gothic_light.shader", "gothic_trim.shader", "gothic_wall.shader",
};

std::optional<String> findImageInText(const char* text, std::size_t length, const char* textureName)
{
    // Case-sensitive substring search: comments and longer names count too, as does
    // the end of words such as "clampmap ".
    std::string_view script(text, length);
    // Most names begin with "textures/", which a search by first letter stops at everywhere.
    const std::string_view wanted(textureName);
    const char* first = std::search(script.begin(), script.end(),
                                    std::boyer_moore_horspool_searcher(wanted.begin(), wanted.end()));
    // An empty name matches at the start, which in an empty text is also the end; the keyword
    // search below then finds nothing.
    if (first == script.end() && !wanted.empty())
        return std::nullopt;
    std::size_t at = static_cast<std::size_t>(first - script.begin());
    constexpr std::string_view keyword = "map ";
    std::size_t image;
    // After "map $lightmap" the search goes on, so a later "map textures/a.tga" supplies the
    // image. Nothing stops it at the end of a shader's body.
    do {
        at = script.find(keyword, at);
        if (at == std::string_view::npos)
            return std::nullopt;
        at += keyword.size();
        image = at;
    } while (image < script.size() && script[image] == '$');
    // The name ends at its first dot or at the line break: "textures/a.tga" gives "textures/a".
    std::size_t end = script.find_first_of(std::string_view("\n\r.", 3), image);
    if (end == std::string_view::npos)
        end = script.size();
    std::string name(script.substr(image, end - image));
    return String(name.c_str());
}

std::optional<String> findInScript(const char* scriptName, const char* baseDirectory, const char* textureName)
{
    String path = String(baseDirectory) + "scripts/" + scriptName;
    KeptScriptTexts* kept = KeptScriptTexts::current();
    if (const std::string* text = kept ? kept->find(path.text()) : nullptr)
        return findImageInText(text->data(), text->size(), textureName);
    // Testing first lets a missing script end the search of this file without an exception from
    // File.
    if (!fileExists(path.text()))
        return std::nullopt;
    long length = 0;
    std::unique_ptr<char[]> text;
    try {
        File file(path.text());
        text = file.readAll(&length);
    } catch (int) {
        return std::nullopt;  // logged by File; one unreadable script never ends the load
    }
    if (!text)
        return std::nullopt;
    // A copy is stored, so the buffer stays valid for the search below.
    if (kept)
        kept->keep(path.text(), std::string(text.get(), static_cast<std::size_t>(length)));
    return findImageInText(text.get(), static_cast<std::size_t>(length), textureName);
}

std::optional<String> findInScripts(const char* baseDirectory, const char* textureName)
{
    for (const char* script : shaderScripts)
        if (std::optional<String> found = findInScript(script, baseDirectory, textureName))
            return found;
    return std::nullopt;
}

namespace {

KeptScriptTexts* innermostKept = nullptr;

}  // namespace

KeptScriptTexts::KeptScriptTexts() : outer_(innermostKept) { innermostKept = this; }

KeptScriptTexts::~KeptScriptTexts() { innermostKept = outer_; }

KeptScriptTexts* KeptScriptTexts::current() { return innermostKept; }

const std::string* KeptScriptTexts::find(const std::string& path) const
{
    // The pointer refers to the stored text itself and lasts as long as this object keeps that
    // entry.
    auto found = texts_.find(path);
    return found == texts_.end() ? nullptr : &found->second;
}

void KeptScriptTexts::keep(const std::string& path, std::string text) { texts_[path] = std::move(text); }
