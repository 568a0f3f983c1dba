// Every shader defined in the data's scripts, by name, the first definition of a name winning.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "resources/ShaderDefinition.h"

class ShaderLibrary {
public:
    // Parses the scripts of baseDirectory + "scripts/" in the order of shaderScriptOrder. A script
    // that cannot be read, one larger than scriptSizeLimit bytes, or one that would take the bytes
    // read past totalSizeLimit, logs a line and is passed over.
    void load(const char* baseDirectory);

    // Adds the definitions of one script; names already defined keep their first definition.
    void add(std::vector<ShaderDefinition> definitions);

    // The definition of a shader name in any letter case, or null.
    std::shared_ptr<const ShaderDefinition> find(const std::string& name) const;

    std::size_t size() const { return byName_.size(); }
    const std::vector<std::string>& scriptsRead() const { return scriptsRead_; }

    // The largest script of the game's data is under 100 KB, all of them together about 1 MB.
    static const std::size_t scriptSizeLimit = 2u << 20;
    static const std::size_t totalSizeLimit = 8u << 20;

private:
    void readScript(const std::string& path, const std::string& name);

    std::unordered_map<std::string, std::shared_ptr<const ShaderDefinition>> byName_;
    std::vector<std::string> scriptsRead_;
    std::size_t bytesRead_ = 0;
};

// The order the scripts are read in: those of the fixed search table first, in its order; then
// the ones scripts/shaderlist.txt names, in its order (listText empty when there is none); then
// the rest by name. Names compare without regard to case; every present script appears once.
std::vector<std::string> shaderScriptOrder(const std::vector<std::string>& presentScripts, const std::string& listText);
