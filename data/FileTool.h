// The frame of the data tools: `tool <input> <output>`, the whole input transformed into the output.
#pragma once

#include <functional>
#include <string>

// Reads the input file whole, lets `transform` change the bytes in place and writes them to the
// output file. `transform` returns an empty string, or the message of a fault in the input (the
// output is not written then). Returns the process exit code: 0, 1 on a fault, 2 on bad usage.
int runFileTool(int argc, char** argv, const char* name, const char* usage,
                const std::function<std::string(std::string& bytes)>& transform);
