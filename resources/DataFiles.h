// Where the level's files come from: one or more data directories searched as one. Each
// directory is its loose files over the .pk3 archives it holds, the archives in name order
// with later ones overriding earlier ones; later directories override earlier ones (a mod
// over its base). Names are relative to the data directories ("textures/base_wall/foo.tga")
// and found in any letter case.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resources/LooseFiles.h"

class PakArchive;

// Where one name was found.
struct DataFile {
    // Absolute path shown in messages: the loose file, or the archive's path + "/" + the entry.
    std::string path;
    const PakArchive* archive = nullptr;  // the archive holding the entry; null for a loose file
    int entry = -1;
};

class DataFiles {
public:
    explicit DataFiles(const std::vector<std::string>& directories);
    ~DataFiles();
    DataFiles(const DataFiles&) = delete;
    DataFiles& operator=(const DataFiles&) = delete;

    // The absolute paths of the data directories, in the order given.
    std::vector<std::string> directories() const;
    // The number of archives opened in all of them.
    int archiveCount() const;

    // The file a relative name stands for, or none (also for names that climb out of the
    // data directories with "..", and for folders).
    std::optional<DataFile> find(const std::string& name) const;

    // The names of the files directly inside folder ("scripts") whose extension is the given
    // one (".shader"), each once whatever its letter case, ordered by case-folded name.
    std::vector<std::string> list(const std::string& folder, const std::string& extension) const;

private:
    struct Directory {
        explicit Directory(std::string root);
        ~Directory();
        std::optional<DataFile> find(const std::vector<std::string>& segments) const;
        void list(const std::vector<std::string>& folder, std::vector<std::string>& names) const;

        LooseFiles loose;
        std::vector<std::unique_ptr<PakArchive>> archives;  // in name order
    };

    std::vector<std::unique_ptr<Directory>> directories_;
};

// The absolute, normalised form of a directory or file name (relative names against the
// current directory), without the length bound of a File's path buffer.
std::string absoluteName(const std::string& name);
