// Reading the scripts into the library in their order, and looking shaders up by name.
#include "resources/ShaderLibrary.h"

#include <algorithm>
#include <sstream>

#include "app/LogFile.h"
#include "resources/DataName.h"
#include "resources/DataMount.h"
#include "resources/File.h"
#include "resources/ShaderParser.h"
#include "resources/ShaderScripts.h"

namespace {

// Moves the present script called wanted (any case) to the end of order, once.
void take(std::vector<std::string>& remaining, std::vector<std::string>& order, const std::string& wanted)
{
    // A name without a match changes nothing, so the table and the list may name scripts that are
    // not there. Erasing the match keeps a later mention from adding it twice.
    std::string key = foldCase(wanted);
    for (auto it = remaining.begin(); it != remaining.end(); ++it)
        if (foldCase(*it) == key) {
            order.push_back(*it);
            remaining.erase(it);
            return;
        }
}

std::string readListText(const std::string& path)
{
    if (!fileExists(path.c_str()))
        return {};
    try {
        File file(path.c_str());
        long length = 0;
        std::unique_ptr<char[]> text = file.readAll(&length);
        return text && length > 0 && std::size_t(length) < ShaderLibrary::scriptSizeLimit
                   ? std::string(text.get(), std::size_t(length))
                   : std::string();
    } catch (int) {
        return {};  // File has logged it
    }
}

}  // namespace

std::vector<std::string> shaderScriptOrder(const std::vector<std::string>& presentScripts, const std::string& listText)
{
    std::vector<std::string> remaining = presentScripts;
    // Sorting first makes the result independent of the directory listing's order and leaves the
    // unnamed scripts already in name order for the last step.
    std::sort(remaining.begin(), remaining.end(),
              [](const std::string& a, const std::string& b) { return foldCase(a) < foldCase(b); });
    std::vector<std::string> order;
    for (const char* script : shaderScripts)
        take(remaining, order, script);
    std::istringstream list(listText);
    std::string entry;
    // List entries are bare names: "base" looks for "base.shader".
    while (list >> entry)
        take(remaining, order, entry + ".shader");
    order.insert(order.end(), remaining.begin(), remaining.end());
    return order;
}

void ShaderLibrary::load(const char* baseDirectory)
{
    // The folder is joined without a separator, so baseDirectory must end in its own slash:
    // "data/" gives "data/scripts/". Null gives the relative path "scripts/".
    std::string scripts = std::string(baseDirectory ? baseDirectory : "") + "scripts/";
    for (const std::string& name :
         shaderScriptOrder(listDataFiles(scripts.c_str(), ".shader"), readListText(scripts + "shaderlist.txt")))
        readScript(scripts + name, name);
}

void ShaderLibrary::readScript(const std::string& path, const std::string& name)
{
    std::unique_ptr<char[]> text;
    long length = 0;
    try {
        File file(path.c_str());
        long size = file.size();
        if (size < 0 || std::size_t(size) > scriptSizeLimit) {
            debugLog.write("Shader script %.80s: larger than %u bytes; not read\n", name.c_str(),
                           unsigned(scriptSizeLimit));
            return;
        }
        // Passing one script over does not end the loading: with 7 MB read, one of 1.5 MB is
        // skipped, yet a later one of 1 MB still fits the 8 MB exactly.
        if (bytesRead_ + std::size_t(size) > totalSizeLimit) {
            debugLog.write("Shader script %.80s: the scripts before it hold %u bytes already; not read\n", name.c_str(),
                           unsigned(bytesRead_));
            return;
        }
        // Counted before the read, so a script whose read then fails still uses up its share of
        // the total.
        bytesRead_ += std::size_t(size);
        text = file.readAll(&length);
    } catch (int) {
        debugLog.write("Shader script %.80s: cannot be opened; not read\n", name.c_str());
        return;
    }
    // Listed even when the parser keeps none of its shaders.
    scriptsRead_.push_back(name);
    if (text)
        add(parseShaderScript(text.get(), std::size_t(length), name.c_str()));
}

void ShaderLibrary::add(std::vector<ShaderDefinition> definitions)
{
    for (ShaderDefinition& definition : definitions) {
        // The key is a copy because the whole definition, name included, is moved into the map.
        // Names must arrive in lower case, as the parser leaves them, since find() folds only the
        // name it is asked for.
        std::string key = definition.name;
        if (byName_.find(key) == byName_.end())
            byName_.emplace(std::move(key), std::make_shared<const ShaderDefinition>(std::move(definition)));
    }
}

std::shared_ptr<const ShaderDefinition> ShaderLibrary::find(const std::string& name) const
{
    auto it = byName_.find(foldCase(name));
    return it == byName_.end() ? nullptr : it->second;
}
