// Appending and sealing an assembled program: the terminator and the label each reference names.
#include "corvid/Program.h"

#include <string>
#include <unordered_map>

#include "corvid/Names.h"

namespace Corvid {

// Collects encoded records in source order; the first seal then closes the list with a terminator
// and turns references into record indices through a map of case-folded labels. Appending has to
// be finished before that, since the terminator must stay last. A reference that no label matches
// keeps NoLabel.
void Program::append(Encoding encoding, const char* line)
{
    list.push_back({std::move(encoding), line, NoLabel});
}

void Program::seal()
{
    if (sealed)
        return;
    sealed = true;
    if (list.empty())
        return;
    Encoding terminator;
    terminator.opcode = 0xCC;
    terminator.present = Encoding::OpcodePresent;
    list.push_back({terminator, nullptr, NoLabel});

    // The first record with a label wins.
    std::unordered_map<std::string, int32_t> labels;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!list[i].encoding.label.empty())
            labels.emplace(foldedName(list[i].encoding.label), static_cast<int32_t>(i));
    for (Record& record : list) {
        const Encoding& encoding = record.encoding;
        // In a data record the reference holds the text of a string, not a name, so it must not be
        // looked up.
        if (!encoding.hasReference || encoding.isData())
            continue;
        auto label = labels.find(foldedName(encoding.reference));
        if (label != labels.end())
            record.target = label->second;
    }
}

int32_t Program::labelled(const char* name) const
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!list[i].encoding.label.empty() && sameName(list[i].encoding.label.c_str(), name))
            return static_cast<int32_t>(i);
    return NoLabel;
}

}  // namespace Corvid
