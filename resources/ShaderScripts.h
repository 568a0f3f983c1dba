// The game's shader scripts, searched as plain text for the image of a shader name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

#include "resources/String.h"

// The scripts under "scripts/", in the order they are searched.
constexpr int shaderScriptCount = 23;
extern const char* const shaderScripts[shaderScriptCount];

// Image name (without extension) of the first "map " line after the first occurrence of
// textureName in baseDirectory + "scripts/" + scriptName; map lines naming a "$" image
// are passed over. None when the script is missing, empty, cannot be read (File logs it) or
// has no such line.
std::optional<String> findInScript(const char* scriptName, const char* baseDirectory, const char* textureName);

// The same search over text already in memory.
std::optional<String> findImageInText(const char* text, std::size_t length, const char* textureName);

// findInScript over the scripts in order; the first name found ends the search.
std::optional<String> findInScripts(const char* baseDirectory, const char* textureName);

// While one lives, findInScript keeps the text of every script it has read: a level load searches
// the same scripts for every name without an image file. A script that could not be read is
// tried again, and logged again, each time, as without it. Made and used on the loading thread.
class KeptScriptTexts {
public:
    KeptScriptTexts();
    ~KeptScriptTexts();
    KeptScriptTexts(const KeptScriptTexts&) = delete;
    KeptScriptTexts& operator=(const KeptScriptTexts&) = delete;

    // The innermost living one, or null.
    static KeptScriptTexts* current();

    const std::string* find(const std::string& path) const;
    void keep(const std::string& path, std::string text);

private:
    std::unordered_map<std::string, std::string> texts_;
    KeptScriptTexts* outer_;
};
