// Owned strings and their concatenation.
#include "resources/String.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

// Each String owns a terminated buffer of its own. The other constructors and both operator+ go
// through the four-argument constructor, which allocates the joined length and copies the two
// parts. A failed allocation throws the int 0.
char* allocateText(int length)
{
    char* text = new (std::nothrow) char[static_cast<unsigned>(length) + 1];
    if (text == nullptr)
        throw 0;
    return text;
}

int textLength(const char* text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text)); }

}  // namespace

String::String(const char* left, int leftLength, const char* right, int rightLength)
    : text_(allocateText(leftLength + rightLength)), length_(leftLength + rightLength)
{
    // The length tests keep memcpy from being given the null pointer that stands for an absent
    // part.
    if (leftLength > 0)
        std::memcpy(text_, left, static_cast<unsigned>(leftLength));
    if (rightLength > 0)
        std::memcpy(text_ + leftLength, right, static_cast<unsigned>(rightLength));
    text_[length_] = '\0';
}

String::String(const char* text) : String(text, textLength(text), nullptr, 0) {}

String::String(const String& other) : String(other.text_, other.length_, nullptr, 0) {}

String& String::operator=(const String& other)
{
    if (this != &other) {
        // Copying before swapping leaves this string unchanged if the allocation throws; the
        // temporary then frees the old text.
        String copy(other);
        std::swap(text_, copy.text_);
        std::swap(length_, copy.length_);
    }
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    // The old text passes to other, whose destructor frees it.
    std::swap(text_, other.text_);
    std::swap(length_, other.length_);
    return *this;
}

String::~String() { delete[] text_; }

String String::operator+(const char* text) const { return String(text_, length_, text, textLength(text)); }

String String::operator+(const String& other) const { return String(text_, length_, other.text_, other.length_); }
