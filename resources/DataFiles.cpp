// The search over the data directories.
#include "resources/DataFiles.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>

#include "resources/DataName.h"

std::string absoluteName(const std::string& name)
{
    std::string path = name;
    if (name.empty() || name[0] != '/') {
        char directory[PATH_MAX];
        path = std::string(getcwd(directory, sizeof directory) != nullptr ? directory : "") + "/" + name;
    }
    std::optional<std::vector<std::string>> segments = dataNameSegments(path);
    return segments ? "/" + joinSegments(*segments, segments->size()) : "/";
}

DataFiles::DataFiles(const std::vector<std::string>& directories)
{
    for (const std::string& directory : directories)
        directories_.push_back(std::make_unique<Directory>(absoluteName(directory)));
}

DataFiles::~DataFiles() = default;

std::vector<std::string> DataFiles::directories() const
{
    std::vector<std::string> roots;
    for (const auto& directory : directories_)
        roots.push_back(directory->loose.root());
    return roots;
}

std::optional<DataFile> DataFiles::find(const std::string& name) const
{
    std::optional<std::vector<std::string>> segments = dataNameSegments(name);
    if (!segments)
        return std::nullopt;
    for (auto directory = directories_.rbegin(); directory != directories_.rend(); ++directory) {
        if (std::optional<std::string> path = (*directory)->loose.find(*segments))
            return DataFile{*path};
    }
    return std::nullopt;
}

std::vector<std::string> DataFiles::list(const std::string& folder, const std::string& extension) const
{
    std::vector<std::string> segments = dataNameSegments(folder).value_or(std::vector<std::string>());
    // Keyed by folded name; the spelling of the directory searched first (the overriding one) stays.
    std::map<std::string, std::string> names;
    for (auto directory = directories_.rbegin(); directory != directories_.rend(); ++directory) {
        for (const std::string& name : (*directory)->loose.list(segments))
            if (hasExtension(name, extension))
                names.emplace(foldCase(name), name);
    }
    std::vector<std::string> listed;
    for (const auto& entry : names)
        listed.push_back(entry.second);
    return listed;
}
