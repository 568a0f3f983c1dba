// corvid-store: writes a clear-text assembly source in the stored form that the scanner restores.
#include "corvid/Scrambling.h"
#include "data/FileTool.h"

int main(int argc, char** argv)
{
    return runFileTool(argc, argv, "corvid-store", "<clear source> <stored output>", [](std::string& bytes) {
        Corvid::storeSource(&bytes[0], bytes.size());
        return std::string();
    });
}
