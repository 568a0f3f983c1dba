// Case-blind lookup of the loose files under a data directory.
#include "resources/LooseFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "resources/DataName.h"

namespace {

// Finds files under a root directory when the letter case of the name may differ from the disk.
// find tests the exact path first and then walks the segments with collect, which asks spellings
// for the matching entries of each folder. Those come from indexOf, which reads a folder on first
// use and keeps the result in folders_, so later changes on disk do not show in it. list uses the
// same walk to gather every spelling of a folder.
bool isFolder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::vector<std::string> entriesOf(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* listing = opendir(path.c_str())) {
        while (const dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(std::move(name));
        }
        closedir(listing);
    }
    // readdir promises no order; sorting makes the choice between several spellings repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

LooseFiles::LooseFiles(std::string root) : root_(std::move(root)) {}

// The map never moves its elements, so a returned reference stays valid while other folders are
// added. A path that cannot be listed is kept as an empty folder. Const methods write to folders_
// through here, so concurrent use of one object needs a lock outside.
const LooseFiles::Folder& LooseFiles::indexOf(const std::string& path) const
{
    auto known = folders_.find(path);
    if (known != folders_.end())
        return known->second;
    Folder& folder = folders_[path];
    for (const std::string& name : entriesOf(path)) {
        folder.entriesByFoldedName[foldCase(name)].push_back(name);
        if (isRegularFile(path + "/" + name))
            folder.files.push_back(name);
    }
    return folder;
}

std::vector<std::string> LooseFiles::spellings(const std::string& path, const std::string& segment) const
{
    const Folder& folder = indexOf(path);
    auto entries = folder.entriesByFoldedName.find(foldCase(segment));
    if (entries == folder.entriesByFoldedName.end())
        return {};
    std::vector<std::string> names = entries->second;
    // The exact spelling moves to the front and the rest keep name order: for "textures", the
    // entries "Textures" and "textures" come out as "textures", "Textures".
    std::stable_partition(names.begin(), names.end(), [&](const std::string& name) { return name == segment; });
    return names;
}

void LooseFiles::collect(const std::string& path, const std::vector<std::string>& segments, std::size_t next,
                         bool wantFolder, bool firstOnly, std::vector<std::string>& found) const
{
    if (next == segments.size()) {
        if (wantFolder ? isFolder(path) : isRegularFile(path))
            found.push_back(path);
        return;
    }
    // Each spelling is followed to the end before the next is tried, so a file missing from
    // "textures/" can still turn up in "Textures/". A spelling that is no folder lists nothing and
    // ends there.
    for (const std::string& name : spellings(path, segments[next])) {
        collect(path + "/" + name, segments, next + 1, wantFolder, firstOnly, found);
        // Relies on the caller passing found empty.
        if (firstOnly && !found.empty())
            return;
    }
}

std::optional<std::string> LooseFiles::find(const std::vector<std::string>& segments) const
{
    const std::string written = root_ + "/" + joinSegments(segments, segments.size());
    // This test bypasses the index, so a file created after its folder was indexed is still found
    // under its exact name.
    if (isRegularFile(written))
        return written;
    std::vector<std::string> found;
    collect(root_, segments, 0, false, true, found);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::vector<std::string> LooseFiles::list(const std::vector<std::string>& folder) const
{
    std::vector<std::string> folders;
    collect(root_, folder, 0, true, false, folders);
    std::vector<std::string> names;
    // A file name present in two spellings of the folder is listed twice.
    for (const std::string& path : folders)
        for (const std::string& name : indexOf(path).files)
            names.push_back(name);
    return names;
}
