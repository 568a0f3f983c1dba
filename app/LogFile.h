// Append-only text logs that reopen their file around every write. The level may load on a
// thread of its own while the window comes up: writes from two threads go in one at a time.
#pragma once

#include <mutex>

class LogFile {
public:
    // Constant-initialised, so both logs are usable before any dynamic
    // initialiser runs.
    constexpr explicit LogFile(const char* fileName) : fileName_(fileName), handle_(nullptr) {}

    // Truncates the file and writes the header and the current local time; false when the
    // file cannot be created.
    bool recreate();

    // recreate(), saying in one line on stderr when the file cannot be created (a read-only run
    // directory, say); the run goes on and its writes are skipped.
    void recreateOrSay();

    // Formats at most 255 characters and appends them; a file that cannot be
    // opened is skipped silently (the log is the reporting channel).
    void write(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const char* fileName() const { return fileName_; }

private:
    const char* fileName_;
    void* handle_;  // the stream of the write in progress, null between writes
    std::mutex writing_;
};

extern LogFile debugLog;   // "DebugLog.txt"
extern LogFile shaderLog;  // "ShaderLog.txt"
