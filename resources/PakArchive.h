// One .pk3 archive (a zip file), read in place. Opening reads its central directory once and
// indexes the entries by case-folded name; an entry is read whole into memory when a file
// is opened. Entries that could lead a reader astray are left out of the index with one
// logged line per archive: names that are absolute or climb with "..", later duplicates of a
// name, entries larger than maximumEntryBytes, encrypted entries and compression methods the
// library cannot decode. Small entries read recently are kept decoded, within a fixed budget,
// because a level load reads the same scripts and pictures many times over.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct zip;

class PakArchive {
public:
    // No real game file comes near this; a larger entry is refused before anything is allocated.
    static constexpr std::uint64_t maximumEntryBytes = 64u << 20;
    // Entries up to this size are kept after reading, the least recently read leaving first
    // once the kept bytes pass the budget.
    static constexpr std::uint64_t keptEntryBytes = 512u << 10;
    static constexpr std::uint64_t keptBudgetBytes = 4u << 20;

    // The archive at an absolute path, or null with a logged line when it is no readable zip.
    static std::unique_ptr<PakArchive> open(const std::string& path);
    // The same over bytes in memory; path is what messages show.
    static std::unique_ptr<PakArchive> openBytes(std::vector<char> bytes, const std::string& path);

    ~PakArchive();
    PakArchive(const PakArchive&) = delete;
    PakArchive& operator=(const PakArchive&) = delete;

    const std::string& path() const { return path_; }

    // The entry of a case-folded name ("textures/a/b.tga"), or -1.
    int find(const std::string& foldedName) const;
    // The indexed entries are 0 to entryCount() - 1.
    int entryCount() const { return static_cast<int>(entries_.size()); }
    // The entry's name as stored, and its size as the central directory gives it.
    const std::string& name(int entry) const;
    std::uint64_t size(int entry) const;
    // The names, as stored, of the entries directly inside a case-folded folder ("scripts";
    // "" for the top).
    std::vector<std::string> list(const std::string& foldedFolder) const;

    // The entry's bytes; false when they cannot be read whole (damaged data, a wrong checksum).
    bool read(int entry, std::vector<char>& bytes) const;

private:
    struct Entry {
        std::uint64_t index;  // in the zip's central directory
        std::string name;
        std::uint64_t size;
    };

    struct Kept {
        int entry;
        std::vector<char> bytes;
    };

    PakArchive(zip* archive, std::string path, std::vector<char> bytes);
    void indexEntries();
    bool decode(const Entry& record, std::vector<char>& bytes) const;
    void keep(int entry, const std::vector<char>& bytes) const;

    zip* archive_;
    std::string path_;
    std::vector<char> bytes_;  // the archive itself when it was opened from memory
    std::vector<Entry> entries_;
    std::unordered_map<std::string, int> entryByFoldedName_;
    std::map<std::string, std::vector<int>> entriesByFoldedFolder_;
    mutable std::list<Kept> kept_;  // most recently read first
    mutable std::uint64_t keptBytes_ = 0;
};
