// Files opened by absolute path for reading, whole-file reads and the existence test.
#include "resources/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/LogFile.h"
#include "resources/DataFiles.h"
#include "resources/DataMount.h"
#include "resources/PakArchive.h"

namespace {

// Turns a name into a normalised absolute path and opens it as a read stream, from disk or from an
// archive entry held in memory. File::open runs absolutePath first, lets a mounted data directory
// replace the path, and ends in openInMemory or openRegularFile. Both leave handle_ set or go
// through fail, which closes, logs path_ and throws. close releases stream and memory together, so
// one File can be opened again. fileExists follows the same lookup without a File object.
void logOpenFailure(const char* shownPath)
{
    debugLog.write("Unable to open file: ");
    debugLog.write("%s", shownPath);
    debugLog.write("\n");
}

// Lexical normalisation of an absolute path: empty and "." segments vanish,
// ".." removes the segment before it.
std::string normalise(const std::string& path)
{
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The bound is inclusive so that a last segment without a slash is still taken. "/a/./b//../c"
    // collects a and b, drops b at "..", adds c and gives "/a/c".
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") {
            // At the root there is nothing to remove, so "/../a" gives "/a".
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& segment : segments)
        result += "/" + segment;
    return result.empty() ? "/" : result;
}

}  // namespace

bool absolutePath(const char* name, char* buffer, std::size_t capacity)
{
    std::string path;
    if (name != nullptr && name[0] == '/') {
        path = name;
    } else {
        char directory[PATH_MAX];
        if (getcwd(directory, sizeof directory) == nullptr)
            return false;
        // A null or empty name yields the current directory itself, because normalise drops the
        // trailing slash.
        path = std::string(directory) + "/" + (name == nullptr ? "" : name);
    }
    const std::string result = normalise(path);
    // The terminator must fit too: 512 bytes hold a path of at most 511 characters. On false the
    // buffer is left untouched.
    if (result.size() + 1 > capacity)
        return false;
    std::memcpy(buffer, result.c_str(), result.size() + 1);
    return true;
}

File::File(const char* name) { open(name); }

File::~File() { close(); }

void File::open(const char* name)
{
    close();
    std::memset(path_, 0, sizeof path_);
    if (!absolutePath(name, path_, sizeof path_)) {
        // Too long for the buffer: the name as given is all there is to show.
        logOpenFailure(name == nullptr ? "" : name);
        throw 0;
    }
    if (std::optional<MountedName> mounted = mountedName(name)) {
        std::optional<DataFile> found = mounted->files->find(mounted->relative);
        // path_ still holds the resolved name here, so a missing file is logged under the path
        // that was asked for, not the one the lookup found.
        if (!found || found->path.size() >= sizeof path_)
            fail();
        // Clearing supplies the terminator, since the copy below takes only the characters.
        std::memset(path_, 0, sizeof path_);
        std::memcpy(path_, found->path.c_str(), found->path.size());
        if (found->archive != nullptr) {
            openInMemory(*found);
            return;
        }
    }
    openRegularFile();
}

void File::openInMemory(const DataFile& file)
{
    if (!file.archive->read(file.entry, memory_))
        fail();
    inMemory_ = true;
    // fmemopen needs a buffer even for an empty entry; its size stays 0.
    if (memory_.empty())
        memory_.reserve(1);
    // The stream reads memory_ in place, so the vector must not be changed or freed while the
    // handle is open.
    handle_ = fmemopen(memory_.data(), memory_.size(), "rb");
    if (handle_ == nullptr)
        fail();
}

void File::fail()
{
    // When the opening constructor throws, the destructor does not run, so the handle has to be
    // closed here. close leaves path_ alone, which keeps it available for the log.
    close();
    logOpenFailure(path_);
    throw 0;
}

void File::openRegularFile()
{
    handle_ = std::fopen(path_, "rb");
    struct stat status;
    // fopen can succeed on a directory in read mode, so the type is checked on the open handle.
    if (handle_ == nullptr || fstat(fileno(handle_), &status) != 0 || !S_ISREG(status.st_mode))
        fail();
}

void File::close()
{
    // The stream goes first because it may still refer to memory_.
    if (handle_ != nullptr)
        std::fclose(handle_);
    handle_ = nullptr;
    memory_ = std::vector<char>();
    inMemory_ = false;
}

long File::size() const
{
    if (handle_ == nullptr)
        return -1;
    // A memory stream has no file descriptor that fstat could ask.
    if (inMemory_)
        return static_cast<long>(memory_.size());
    struct stat status;
    if (fstat(fileno(handle_), &status) != 0)
        return -1;
    if (status.st_size > LONG_MAX)
        return -1;
    return static_cast<long>(status.st_size);
}

std::unique_ptr<char[]> File::readAll(long* length)
{
    if (length != nullptr)
        *length = 0;
    const long bytes = size();
    if (bytes <= 0)
        return nullptr;
    // Going unsigned before adding the zero byte keeps even LONG_MAX from overflowing, and nothrow
    // turns a failed allocation into a null result.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<unsigned long>(bytes) + 1]);
    if (buffer == nullptr)
        return nullptr;
    if (std::fread(buffer.get(), 1, static_cast<std::size_t>(bytes), handle_) != static_cast<std::size_t>(bytes)) {
        return nullptr;
    }
    buffer[bytes] = '\0';
    if (length != nullptr)
        *length = bytes;
    return buffer;
}

bool fileExists(const char* path)
{
    std::string found = path == nullptr ? "" : path;
    if (std::optional<MountedName> mounted = mountedName(path)) {
        std::optional<DataFile> file = mounted->files->find(mounted->relative);
        if (!file)
            return false;
        if (file->archive != nullptr)
            return true;
        found = file->path;
    }
    std::FILE* stream = std::fopen(found.c_str(), "r");
    if (stream == nullptr)
        return false;
    struct stat status;
    const bool regular = fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
    std::fclose(stream);
    return regular;
}
