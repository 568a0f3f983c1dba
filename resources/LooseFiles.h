// The loose files of one data directory. A name is tried as written first; when that fails,
// each folder on the way is looked up in an index of its entries by case-folded name, read
// once per folder for the life of the object. Folders whose names differ only in case
// ("textures/" beside "Textures/") are all searched, the spelling as written first.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class LooseFiles {
public:
    // root: the absolute path of the directory.
    explicit LooseFiles(std::string root);

    const std::string& root() const { return root_; }

    // The absolute path of the regular file the segments name, or none.
    std::optional<std::string> find(const std::vector<std::string>& segments) const;

    // The names, as stored, of the regular files directly inside the folder (inside every
    // spelling of it).
    std::vector<std::string> list(const std::vector<std::string>& folder) const;

private:
    struct Folder {
        std::unordered_map<std::string, std::vector<std::string>> entriesByFoldedName;
        std::vector<std::string> files;  // regular files, in name order
    };

    const Folder& indexOf(const std::string& path) const;
    // The spellings of segment inside the folder at path: as written first when it exists.
    std::vector<std::string> spellings(const std::string& path, const std::string& segment) const;
    // Appends the paths below path whose remaining segments match in any letter case and
    // that are files (or folders), spellings as written first; stops at the first when asked.
    void collect(const std::string& path, const std::vector<std::string>& segments, std::size_t next, bool wantFolder,
                 bool firstOnly, std::vector<std::string>& found) const;

    std::string root_;
    mutable std::map<std::string, Folder> folders_;
};
