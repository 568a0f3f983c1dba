// The two process logs: recreated with a header, then appended to one
// bounded message at a time.
#include "app/LogFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

// Keeps the two process-wide text logs. No stream stays open between calls: recreate() truncates
// the file and writes its header, each write() reopens it in append mode, and closing it hands the
// message to the system before the run goes on. A mutex in each log covers the whole stretch from
// open to close.
LogFile debugLog("DebugLog.txt");
LogFile shaderLog("ShaderLog.txt");

namespace {

// Capacity of one formatted message including its terminator.
constexpr int MessageCapacity = 256;

// The 24-character local time text, e.g. "Sat Mar  2 14:05:09 2024".
void formatLocalTime(char* text, std::size_t capacity)
{
    std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_r(&now, &local);
    std::strftime(text, capacity, "%a %b %e %H:%M:%S %Y", &local);
}

}  // namespace

bool LogFile::recreate()
{
    std::lock_guard<std::mutex> guard(writing_);
    std::FILE* stream = std::fopen(fileName_, "w");
    if (stream == nullptr)
        return false;
    handle_ = stream;
    std::fputs("==== Debug Log File ==== \n\n", stream);
    char timeText[32] = {};
    formatLocalTime(timeText, sizeof timeText);
    std::fprintf(stream, "%s\n\n", timeText);
    std::fclose(stream);
    handle_ = nullptr;
    return true;
}

void LogFile::recreateOrSay()
{
    if (recreate())
        return;
    // Saved first, because a failing getcwd would overwrite errno.
    const int reason = errno;
    char directory[512] = ".";
    if (getcwd(directory, sizeof directory) == nullptr)
        std::strcpy(directory, ".");
    std::fprintf(stderr, "halvenor: cannot create %s in %s (%s); going on without it\n", fileName_, directory,
                 std::strerror(reason));
}

void LogFile::write(const char* format, ...)
{
    char message[MessageCapacity];
    va_list arguments;
    va_start(arguments, format);
    // Formatting happens before the lock is taken, as the buffer belongs to this call alone; a
    // 300-character text is cut to 255 characters plus the terminator.
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);

    std::lock_guard<std::mutex> guard(writing_);
    // Append mode creates a missing file, so a write does not depend on an earlier recreate().
    std::FILE* stream = std::fopen(fileName_, "a");
    if (stream == nullptr)
        return;
    handle_ = stream;
    std::fputs(message, stream);
    std::fclose(stream);
    handle_ = nullptr;
}
