// Owned, zero-terminated character string with its length.
#pragma once

class String {
public:
    // A null text gives the empty string. Out of memory throws the integer 0.
    String(const char* text = nullptr);
    String(const String& other);
    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    ~String();

    // This string's characters followed by the text's; a null text gives a copy.
    String operator+(const char* text) const;
    String operator+(const String& other) const;

    const char* text() const { return text_; }
    int length() const { return length_; }

private:
    String(const char* left, int leftLength, const char* right, int rightLength);

    char* text_;  // never null
    int length_;
};
