// Test helper: the files of the prepared level data, loose or inside its archives, read
// through the program's own lookup.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "resources/DataFiles.h"
#include "resources/DataMount.h"
#include "resources/File.h"

// The prepared "Quake 3/" directory with its slash: HALVENOR_QUAKE3_DATA when set, else the one
// the build recorded; empty when there is none.
inline std::string preparedDataDirectory()
{
    if (const char* overridden = std::getenv("HALVENOR_QUAKE3_DATA"))
        return std::string(overridden) + "/";
#ifdef HALVENOR_QUAKE3_DATA
    return HALVENOR_QUAKE3_DATA;
#else
    return "";
#endif
}

// False when the directory holds no such file.
inline bool readPreparedFile(const std::string& directory, const std::string& name, std::vector<uint8_t>& bytes)
{
    DataFiles files({directory});
    DataMount mount(directory.c_str(), files);
    const std::string path = directory + name;
    if (!fileExists(path.c_str()))
        return false;
    File file(path.c_str());
    long length = 0;
    std::unique_ptr<char[]> data = file.readAll(&length);
    if (!data)
        return false;
    bytes.assign(data.get(), data.get() + length);
    return true;
}
