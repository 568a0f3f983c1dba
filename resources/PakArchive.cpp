// Reading .pk3 archives with libzip.
#include "resources/PakArchive.h"

#include <zip.h>

#include "app/LogFile.h"
#include "resources/DataName.h"

namespace {

// A name that stays inside the archive: relative, no "..", "." or empty segments, no backslash.
bool isSafeName(const std::string& name)
{
    // An empty name, a leading slash or a backslash is turned away before the name is split.
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos)
        return false;
    // The name must come back unchanged from being split and joined, so a spelling that the split
    // refuses or alters is refused here too.
    std::optional<std::vector<std::string>> segments = dataNameSegments(name);
    return segments && joinSegments(*segments, segments->size()) == name;
}

// "textures/a/b.tga" gives "textures/a"; a name without a slash gives the empty string, which is
// the key list() uses for the top folder.
std::string folderOf(const std::string& name)
{
    std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

// Takes over the error: the text from zip_error_strerror belongs to it, so it is released only
// after the line is written.
void logSkippedArchive(const std::string& path, zip_error_t& error)
{
    debugLog.write("Archive skipped, not a readable zip (%s): ", zip_error_strerror(&error));
    // The path goes in as an argument, so a percent sign in it is not read as a format.
    debugLog.write("%s", path.c_str());
    debugLog.write("\n");
    zip_error_fini(&error);
}

}  // namespace

std::unique_ptr<PakArchive> PakArchive::open(const std::string& path)
{
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        // zip_open reports only a code, which is turned into an error object so that both ways of
        // opening share one message.
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        logSkippedArchive(path, error);
        return nullptr;
    }
    return std::unique_ptr<PakArchive>(new PakArchive(archive, path, {}));
}

std::unique_ptr<PakArchive> PakArchive::openBytes(std::vector<char> bytes, const std::string& path)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer. It reads from these bytes without copying them,
    // so they must live as long as the archive.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        // An opened archive owns its source; after a failed open the source is still the caller's
        // to free.
        if (source != nullptr)
            zip_source_free(source);
        logSkippedArchive(path, error);
        return nullptr;
    }
    zip_error_fini(&error);
    // Moving a vector hands over its storage, so the address given to libzip stays valid once the
    // bytes rest in bytes_.
    return std::unique_ptr<PakArchive>(new PakArchive(archive, path, std::move(bytes)));
}

PakArchive::PakArchive(zip* archive, std::string path, std::vector<char> bytes)
    : archive_(archive), path_(std::move(path)), bytes_(std::move(bytes))
{
    // Comes after the members are set, since indexing reads archive_ and names path_ in its log
    // line.
    indexEntries();
}

// Closes without writing anything back. The body runs before the members are destroyed, so bytes_
// still exists while libzip lets go of it.
PakArchive::~PakArchive() { zip_discard(archive_); }

void PakArchive::indexEntries()
{
    int skipped = 0;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t status;
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        // A field of the status means something only when its bit in valid is set, so each one is
        // tested before use here and below.
        if (zip_stat_index(archive_, index, 0, &status) != 0 || !(status.valid & ZIP_STAT_NAME)) {
            ++skipped;
            continue;
        }
        const std::string name = status.name;
        if (!name.empty() && name.back() == '/')
            continue;  // a folder's own entry
        const bool readable = (status.valid & ZIP_STAT_SIZE) && status.size <= maximumEntryBytes &&
                              (status.valid & ZIP_STAT_COMP_METHOD) &&
                              zip_compression_method_supported(status.comp_method, 0) &&
                              (status.valid & ZIP_STAT_ENCRYPTION_METHOD) && status.encryption_method == ZIP_EM_NONE;
        // The emplace stands last, so an entry refused for another reason never claims a name. The
        // first of two names that differ only in case wins and the second counts as skipped. The
        // number stored is the slot that push_back fills below, which keeps both indexes in step
        // with entries_.
        if (!readable || !isSafeName(name) ||
            !entryByFoldedName_.emplace(foldCase(name), static_cast<int>(entries_.size())).second) {
            ++skipped;
            continue;
        }
        entriesByFoldedFolder_[foldCase(folderOf(name))].push_back(static_cast<int>(entries_.size()));
        entries_.push_back({index, name, status.size});
    }
    if (skipped > 0) {
        debugLog.write("Archive entries skipped (unsafe names, duplicates, too large, encrypted or "
                       "compressed in a way that cannot be read): %d in ",
                       skipped);
        debugLog.write("%s", path_.c_str());
        debugLog.write("\n");
    }
}

int PakArchive::find(const std::string& foldedName) const
{
    auto entry = entryByFoldedName_.find(foldedName);
    return entry == entryByFoldedName_.end() ? -1 : entry->second;
}

const std::string& PakArchive::name(int entry) const { return entries_.at(static_cast<std::size_t>(entry)).name; }

std::uint64_t PakArchive::size(int entry) const { return entries_.at(static_cast<std::size_t>(entry)).size; }

std::vector<std::string> PakArchive::list(const std::string& foldedFolder) const
{
    std::vector<std::string> names;
    auto folder = entriesByFoldedFolder_.find(foldedFolder);
    if (folder != entriesByFoldedFolder_.end())
        for (int entry : folder->second) {
            const std::string& stored = entries_[static_cast<std::size_t>(entry)].name;
            // For a name without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole
            // name is taken.
            names.push_back(stored.substr(stored.rfind('/') + 1));
        }
    return names;
}

// Looks among the kept entries first and decodes on a miss. Though const, it reorders and fills
// kept_. An entry number outside the index throws from at().
bool PakArchive::read(int entry, std::vector<char>& bytes) const
{
    for (auto kept = kept_.begin(); kept != kept_.end(); ++kept)
        if (kept->entry == entry) {
            // Splicing moves the node to the front without copying its bytes, and the iterator
            // stays valid for the next line.
            kept_.splice(kept_.begin(), kept_, kept);
            bytes = kept->bytes;
            return true;
        }
    if (!decode(entries_.at(static_cast<std::size_t>(entry)), bytes))
        return false;
    keep(entry, bytes);
    return true;
}

bool PakArchive::decode(const Entry& record, std::vector<char>& bytes) const
{
    zip_file_t* file = zip_fopen_index(archive_, record.index, 0);
    if (file == nullptr)
        return false;
    // The size was held to maximumEntryBytes when the entry was indexed, which bounds this
    // allocation.
    bytes.assign(static_cast<std::size_t>(record.size), '\0');
    zip_int64_t got = record.size == 0 ? 0 : zip_fread(file, bytes.data(), record.size);
    // One more read must find the end: the checksum is tested there.
    char extra;
    // An entry listed as 10 bytes that unpacks to 12 fails here, because the extra read returns 1;
    // a read error returns -1 and fails too.
    const bool whole = got == static_cast<zip_int64_t>(record.size) && zip_fread(file, &extra, 1) == 0;
    zip_fclose(file);
    if (!whole)
        bytes.clear();
    return whole;
}

void PakArchive::keep(int entry, const std::vector<char>& bytes) const
{
    if (bytes.size() > keptEntryBytes)
        return;
    // Only read() calls this, after a miss, so an entry is never in the list twice.
    kept_.push_front({entry, bytes});
    keptBytes_ += bytes.size();
    // Eight entries of 512 KiB fill the 4 MiB budget exactly; a ninth pushes out the one read
    // longest ago. As one entry is far below the budget, the new one at the front always stays.
    while (keptBytes_ > keptBudgetBytes) {
        keptBytes_ -= kept_.back().bytes.size();
        kept_.pop_back();
    }
}
