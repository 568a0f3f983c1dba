// Splitting, joining and case folding of data file names.
#include "resources/DataName.h"

#include <strings.h>

// Turns slash-separated names into clean segments and back, and supplies the case-blind
// comparisons for them. dataNameSegments builds on splitAtSlashes, which keeps empty parts for
// callers that need the name as written.
std::vector<std::string> splitAtSlashes(const std::string& name)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound includes the size itself, so "a/" gives "a" and an empty part, and an empty name
    // gives one empty part.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        parts.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::optional<std::vector<std::string>> dataNameSegments(const std::string& name)
{
    std::vector<std::string> segments;
    for (std::string& segment : splitAtSlashes(name)) {
        if (segment == "..") {
            // Climbing out fails at once, even if later segments would lead back in, while
            // "maps/../scripts" is fine and gives "scripts".
            if (segments.empty())
                return std::nullopt;
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(std::move(segment));
        }
    }
    if (segments.empty())
        return std::nullopt;
    return segments;
}

std::string joinSegments(const std::vector<std::string>& segments, std::size_t count)
{
    std::string joined;
    for (std::size_t i = 0; i < count && i < segments.size(); ++i) {
        if (i > 0)
            joined += '/';
        joined += segments[i];
    }
    return joined;
}

std::string foldCase(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool hasExtension(const std::string& name, const std::string& extension)
{
    // The name must be longer than the extension, so a file called just ".pk3" does not match;
    // this also keeps the pointer inside the name.
    return name.size() > extension.size() &&
           strcasecmp(name.c_str() + name.size() - extension.size(), extension.c_str()) == 0;
}
