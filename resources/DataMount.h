// The one lookup every loader's file goes through. While a DataMount lives, a name that lies
// under its base directory (as the loaders build them: base directory + "maps/" + name) is
// looked up in the mount's DataFiles: in any letter case, in the archives, never outside the
// data directories. Other names are plain paths. File and fileExists call it, so the loaders
// keep building and opening paths as they always have. Mounts are made and used on one thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

class DataFiles;

class DataMount {
public:
    // The latest mount whose base directory holds a name wins.
    DataMount(const char* baseDirectory, const DataFiles& files);
    ~DataMount();
    DataMount(const DataMount&) = delete;
    DataMount& operator=(const DataMount&) = delete;
};

struct MountedName {
    const DataFiles* files;
    std::string relative;  // the name below the base directory, as written after it
};

// The mount a name lies under, or none.
std::optional<MountedName> mountedName(const char* name);

// The names of the files directly inside folderPath whose extension is the given one (".shader"),
// in case-folded name order: through the mount when folderPath lies under one, otherwise the
// folder's regular files as they are.
std::vector<std::string> listDataFiles(const char* folderPath, const char* extension);
