// The search over the data directories.
#include "resources/DataFiles.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>

#include "resources/DataName.h"
#include "resources/PakArchive.h"

std::string absoluteName(const std::string& name)
{
    std::string path = name;
    if (name.empty() || name[0] != '/') {
        char directory[PATH_MAX];
        // When the current directory cannot be read, the name is taken from the file system's
        // root.
        path = std::string(getcwd(directory, sizeof directory) != nullptr ? directory : "") + "/" + name;
    }
    std::optional<std::vector<std::string>> segments = dataNameSegments(path);
    // A path that names nothing or climbs above the root, such as "/a/../..", becomes "/".
    return segments ? "/" + joinSegments(*segments, segments->size()) : "/";
}

DataFiles::Directory::Directory(std::string root) : loose(std::move(root))
{
    // The game's order: by name, letter case aside.
    std::vector<std::string> names;
    for (const std::string& name : loose.list({}))
        if (hasExtension(name, ".pk3"))
            names.push_back(name);
    // Comparison is by character, so "pak10.pk3" sorts before "pak2.pk3" and the latter overrides
    // it. Names equal but for case fall back to their exact spelling, which keeps the order
    // independent of how the folder was listed.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string foldedA = foldCase(a), foldedB = foldCase(b);
        return foldedA != foldedB ? foldedA < foldedB : a < b;
    });
    // An archive for which open returns null is left out; the rest keep their order.
    for (const std::string& name : names)
        if (std::unique_ptr<PakArchive> archive = PakArchive::open(loose.root() + "/" + name))
            archives.push_back(std::move(archive));
}

// Defined here because the header only declares PakArchive, and unique_ptr needs the full type to
// delete one.
DataFiles::Directory::~Directory() = default;

std::optional<DataFile> DataFiles::Directory::find(const std::vector<std::string>& segments) const
{
    if (std::optional<std::string> path = loose.find(segments))
        return DataFile{*path};
    const std::string folded = foldCase(joinSegments(segments, segments.size()));
    // The archives are stored in name order, so walking backwards lets the last one win.
    for (auto archive = archives.rbegin(); archive != archives.rend(); ++archive) {
        int entry = (*archive)->find(folded);
        if (entry >= 0)
            return DataFile{(*archive)->path() + "/" + (*archive)->name(entry), archive->get(), entry};
    }
    return std::nullopt;
}

void DataFiles::Directory::list(const std::vector<std::string>& folder, std::vector<std::string>& names) const
{
    // Overriding names must be added first, because the caller keeps the first spelling it meets.
    // The same name may be added more than once.
    for (const std::string& name : loose.list(folder))
        names.push_back(name);
    const std::string folded = foldCase(joinSegments(folder, folder.size()));
    for (auto archive = archives.rbegin(); archive != archives.rend(); ++archive)
        for (const std::string& name : (*archive)->list(folded))
            names.push_back(name);
}

DataFiles::DataFiles(const std::vector<std::string>& directories)
{
    for (const std::string& directory : directories)
        directories_.push_back(std::make_unique<Directory>(absoluteName(directory)));
}

DataFiles::~DataFiles() = default;

int DataFiles::archiveCount() const
{
    int count = 0;
    for (const auto& directory : directories_)
        count += static_cast<int>(directory->archives.size());
    return count;
}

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
    for (auto directory = directories_.rbegin(); directory != directories_.rend(); ++directory)
        if (std::optional<DataFile> file = (*directory)->find(*segments))
            return file;
    return std::nullopt;
}

std::vector<std::string> DataFiles::list(const std::string& folder, const std::string& extension) const
{
    // An empty folder name has no segments, and the empty list then stands for the top folder.
    std::vector<std::string> segments = dataNameSegments(folder).value_or(std::vector<std::string>());
    // Keyed by folded name; the spelling of the directory searched first (the overriding one) stays.
    std::map<std::string, std::string> names;
    std::vector<std::string> found;
    for (auto directory = directories_.rbegin(); directory != directories_.rend(); ++directory)
        (*directory)->list(segments, found);
    // emplace leaves an existing key alone, which is what makes the earlier, overriding spelling
    // stay.
    for (const std::string& name : found)
        if (hasExtension(name, extension))
            names.emplace(foldCase(name), name);
    std::vector<std::string> listed;
    for (const auto& entry : names)
        listed.push_back(entry.second);
    return listed;
}
