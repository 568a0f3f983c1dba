// corvid-expand: expands the named constants and shared blocks of a clear source into the plain
// assembler dialect, ready for corvid-store.
#include "data/FileTool.h"
#include "data/SourceExpansion.h"

int main(int argc, char** argv)
{
    return runFileTool(argc, argv, "corvid-expand", "<clear source> <expanded output>", [](std::string& bytes) {
        try {
            bytes = SourceExpansion::expand(bytes);
        } catch (const SourceExpansion::Error& error) {
            return std::to_string(error.line()) + ": " + error.what();
        }
        return std::string();
    });
}
