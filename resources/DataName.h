// Names of files inside the data directories: split into folders and compared without regard
// to letter case, as the game's data expects.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The parts of a name between its slashes, empty ones included.
std::vector<std::string> splitAtSlashes(const std::string& name);

// The segments of a relative name, with empty and "." segments dropped and ".." removing the
// segment before it. None when the name climbs above its root or names nothing.
std::optional<std::vector<std::string>> dataNameSegments(const std::string& name);

// The segments joined with "/".
std::string joinSegments(const std::vector<std::string>& segments, std::size_t count);

// ASCII letters in lower case; the key under which names are compared.
std::string foldCase(std::string text);

// True when name ends with extension (".shader"), in any letter case.
bool hasExtension(const std::string& name, const std::string& extension);
