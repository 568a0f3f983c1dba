// The exception class of the run-time assembler and its process-wide default error.
#pragma once

namespace Corvid {

class Error {
public:
    Error();
    // printf-style; the message is cut at 255 characters.
    explicit Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

    const char* getMessage() const { return message; }

private:
    char message[256];
};

// "Internal error": thrown (as a copy) for every state that correct input
// cannot reach. Filled by initialiseInstructionSet() at start-up.
extern Error defaultError;

void setDefaultError(const char* message);

[[noreturn]] void throwDefaultError();

}  // namespace Corvid
