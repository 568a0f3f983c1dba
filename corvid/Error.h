// The exception class of the run-time assembler and its process-wide default error.
#pragma once

namespace Corvid {

class Error {
public:
    // constexpr, so that the default error is constant-initialised and
    // setDefaultError may run from any static initialiser.
    constexpr Error() : message{} {}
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
