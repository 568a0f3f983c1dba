// startup-bench: how long after its launch the program puts its first frames on screen. Runs
// ./halvenor (from the current directory, under the current DISPLAY) several times with the
// present-clock library preloaded, and prints the median time from the launch to the end of each
// of the first presents: the display's own first present, the loading screen, the black screen
// after the load, and the first rendered frame, then the fastest run's first frame. Each run
// ends right after that frame.
//   startup-bench [--runs N] [-- PROGRAM ARGUMENTS...]
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int presentsMeasured = 4;
const char* const presentNames[presentsMeasured] = {
    "display ready",
    "loading screen",
    "after the load",
    "first frame",
};

long long monotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

std::string directoryOfThisProgram()
{
    char path[4096] = {};
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string text(path, length > 0 ? std::size_t(length) : 0);
    std::string::size_type slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

[[noreturn]] void runProgram(int writeEnd, const std::vector<std::string>& arguments)
{
    std::string library = directoryOfThisProgram() + "/libpresent-clock.so";
    setenv("LD_PRELOAD", library.c_str(), 1);
    setenv("HALVENOR_PRESENT_CLOCK_FD", std::to_string(writeEnd).c_str(), 1);
    setenv("HALVENOR_PRESENT_CLOCK_LIMIT", std::to_string(presentsMeasured).c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("./halvenor"));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv("./halvenor", argv.data());
    std::perror("startup-bench: ./halvenor");
    _exit(127);
}

// One launch: the milliseconds from the launch to each present, as many as came.
std::vector<double> measureOneRun(const std::vector<std::string>& arguments)
{
    int ends[2];
    if (pipe(ends) != 0) {
        std::perror("startup-bench: pipe");
        std::exit(1);
    }
    long long launched = monotonicNanoseconds();
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        runProgram(ends[1], arguments);
    }
    close(ends[1]);
    std::string received;
    char buffer[256];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, std::size_t(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::vector<double> times;
    int number = 0;
    long long at = 0;
    for (const char* p = received.c_str(); std::sscanf(p, "%d %lld", &number, &at) == 2;) {
        times.push_back((at - launched) / 1e6);
        p = std::strchr(p, '\n');
        if (!p)
            break;
        ++p;
    }
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 9;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--") == 0) {
            arguments.assign(argv + i + 1, argv + argc);
            break;
        } else {
            std::fprintf(stderr, "usage: startup-bench [--runs N] [-- PROGRAM ARGUMENTS...]\n");
            return 2;
        }
    }
    std::vector<std::vector<double>> byPresent(presentsMeasured);
    for (int run = 0; run < runs; ++run) {
        std::vector<double> times = measureOneRun(arguments);
        if (times.size() < std::size_t(presentsMeasured)) {
            std::fprintf(stderr, "startup-bench: run %d ended after %zu presents (see DebugLog.txt)\n", run + 1,
                         times.size());
            return 1;
        }
        for (int p = 0; p < presentsMeasured; ++p)
            byPresent[p].push_back(times[p]);
    }
    std::printf("runs=%d", runs);
    for (int p = 0; p < presentsMeasured; ++p)
        std::printf("  %s=%.1f ms", presentNames[p], median(byPresent[p]));
    std::printf("  (medians from the launch)\n");
    std::printf("fastest first frame=%.1f ms\n",
                *std::min_element(byPresent[presentsMeasured - 1].begin(), byPresent[presentsMeasured - 1].end()));
    return 0;
}
