// The game's shader scripts, searched as plain text for the image of a shader name.
#pragma once

#include <cstddef>
#include <optional>

#include "resources/String.h"

// The scripts under "scripts/", in the order they are searched.
constexpr int shaderScriptCount = 23;
extern const char* const shaderScripts[shaderScriptCount];

// Image name (without extension) of the first "map " line after the first occurrence of
// textureName in baseDirectory + "scripts/" + scriptName; map lines naming a "$" image
// are passed over. None when the script is missing, empty, cannot be read (File logs it) or
// has no such line.
std::optional<String> findInScript(const char* scriptName, const char* baseDirectory,
                                   const char* textureName);

// The same search over text already in memory.
std::optional<String> findImageInText(const char* text, std::size_t length,
                                      const char* textureName);

// findInScript over the scripts in order; the first name found ends the search.
std::optional<String> findInScripts(const char* baseDirectory, const char* textureName);
