// Test helper: runs a test inside a fresh temporary directory, so that the
// logs and fixture files of tests running in parallel never meet.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Creates a uniquely named directory under /tmp and makes it the working directory of the whole
// process, so that relative names, such as those given to readText and writeBytes, land there. The
// destructor returns to the earlier directory and deletes the temporary one with its contents.
// Copying is forbidden because two owners would both delete it.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        char previous[4096];
        if (getcwd(previous, sizeof previous) != nullptr)
            previous_ = previous;
        char pattern[] = "/tmp/halvenor-test-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path_ = pattern;
        if (chdir(path_.c_str()) != 0)
            path_.clear();
    }
    ~ScratchDirectory()
    {
        // Leaving comes before deleting, and if the return fails nothing is deleted. An empty
        // path_ means the constructor never entered a directory.
        if (chdir(previous_.c_str()) != 0)
            return;
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string absolute(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string previous_;
    std::string path_;
};

inline std::string readText(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void writeBytes(const std::string& name, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
