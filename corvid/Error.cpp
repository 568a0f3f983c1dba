// Message formatting of Corvid::Error and the default error.
#include "corvid/Error.h"

#include <cstdarg>
#include <cstdio>

namespace Corvid {

Error defaultError;

Error::Error(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
}

void setDefaultError(const char* text) { defaultError = Error("%s", text); }

void throwDefaultError() { throw Error(defaultError); }

}  // namespace Corvid
