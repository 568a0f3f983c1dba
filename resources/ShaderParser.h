// The parser of the shader script language: shaders, their global keyword lines and their stages.
#pragma once

#include <cstddef>
#include <vector>

#include "resources/ShaderDefinition.h"

// Parses a whole script. Keywords and names compare without regard to case; "//" and "/* */"
// are comments; a line break ends a keyword's arguments. A keyword whose arguments are missing or
// do not parse logs one line and keeps its default. Where the text stops making sense (braces
// out of balance, a shader name without its body) one line naming the script and the line is
// logged and the definitions completed before that point are returned. So it is, too, where the
// script would hold more than shaderScriptItemLimit shaders, stages, lines and words together,
// which bounds what any text can make the parser keep.
std::vector<ShaderDefinition> parseShaderScript(const char* text, std::size_t length, const char* scriptName);

constexpr std::size_t shaderScriptItemLimit = 1u << 18;
