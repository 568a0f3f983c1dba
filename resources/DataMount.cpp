// The registry of mounted data directories and the routing of names through it.
#include "resources/DataMount.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "resources/DataFiles.h"
#include "resources/DataName.h"

namespace {

struct Mount {
    const DataMount* owner;
    std::vector<std::string> root;  // segments of the base directory's absolute path
    const DataFiles* files;
};

// Never destroyed: mounts held by objects with static storage may end after it would.
std::vector<Mount>& mounts()
{
    static std::vector<Mount>* registry = new std::vector<Mount>;
    return *registry;
}

std::vector<std::string> absoluteSegments(const std::string& name)
{
    return dataNameSegments(absoluteName(name)).value_or(std::vector<std::string>());
}

// Walks the absolute form of name segment by segment; the moment the walk stands on the
// root, the rest is the name below it. The rest is kept as written, so that a ".." in it
// cannot climb out unnoticed: the data lookup refuses it.
std::optional<std::string> nameBelow(const std::vector<std::string>& root, const std::string& name)
{
    std::vector<std::string> raw = splitAtSlashes(name);
    std::vector<std::string> walked;
    if (name.empty() || name[0] != '/') {
        char directory[PATH_MAX];
        walked = absoluteSegments(getcwd(directory, sizeof directory) != nullptr ? directory : "/");
    }
    for (std::size_t i = 0; i <= raw.size(); ++i) {
        if (walked == root) {
            std::vector<std::string> rest(raw.begin() + static_cast<long>(i), raw.end());
            return joinSegments(rest, rest.size());
        }
        if (i == raw.size())
            break;
        if (raw[i] == "..") {
            if (!walked.empty())
                walked.pop_back();
        } else if (!raw[i].empty() && raw[i] != ".") {
            walked.push_back(raw[i]);
        }
    }
    return std::nullopt;
}

}  // namespace

DataMount::DataMount(const char* baseDirectory, const DataFiles& files)
{
    mounts().push_back({this, absoluteSegments(baseDirectory == nullptr ? "" : baseDirectory), &files});
}

DataMount::~DataMount()
{
    std::vector<Mount>& registry = mounts();
    registry.erase(
        std::remove_if(registry.begin(), registry.end(), [this](const Mount& mount) { return mount.owner == this; }),
        registry.end());
}

std::optional<MountedName> mountedName(const char* name)
{
    const std::string text = name == nullptr ? "" : name;
    for (auto mount = mounts().rbegin(); mount != mounts().rend(); ++mount)
        if (std::optional<std::string> relative = nameBelow(mount->root, text))
            return MountedName{mount->files, *relative};
    return std::nullopt;
}

std::vector<std::string> listDataFiles(const char* folderPath, const char* extension)
{
    if (std::optional<MountedName> mounted = mountedName(folderPath))
        return mounted->files->list(mounted->relative, extension);
    return DataFiles({folderPath == nullptr ? "" : folderPath}).list("", extension);
}
