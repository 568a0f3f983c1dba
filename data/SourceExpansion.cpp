// Expansion of the clear scanline source: named constants and shared blocks into the plain dialect.
#include "data/SourceExpansion.h"

#include <cctype>
#include <map>
#include <vector>

namespace SourceExpansion {

// Turns the clear source into plain lines in one pass from top to bottom, so a constant or block
// counts only from its definition on. Expander::run cuts the text into lines and hands each to
// take, which obeys a directive, stores the line in the block being read, or passes it to emit,
// where constants are replaced. insert sends the lines of a stored block back through take, so
// nested inserts and ordinary lines follow the same path. A fault is thrown as Error with a line
// number and ends the run.
Error::Error(int line, const std::string& message) : std::runtime_error(message), line_(line) {}

namespace {

// The casts are needed because isalpha and isalnum are undefined for negative values other than
// EOF, which a plain char may hold.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string trimmed(const std::string& text)
{
    // Carriage return counts as blank so that directives parse in a file with CRLF line ends;
    // ordinary lines are emitted untrimmed and keep theirs.
    std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The line with every name of its code part (before a comment, outside quotes) passed through
// `replace`; numbers such as 0FFh start with a digit and are never names.
template <class Replace>
std::string withNamesReplaced(const std::string& line, Replace replace)
{
    std::string result;
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        std::size_t end = i + 1;
        if (c == ';') {
            end = line.size();
        } else if (c == '\'' || c == '"') {
            end = line.find(c, i + 1);
            // An unclosed quote runs to the end of the line, so nothing after it is replaced.
            end = end == std::string::npos ? line.size() : end + 1;
        } else if (isNameChar(c)) {
            while (end < line.size() && isNameChar(line[end]))
                ++end;
            // A word that starts with a digit is copied whole below, so the FFh in 0FFh is not
            // looked up. What replace returns goes straight to the result and is not scanned again
            // in this pass.
            if (isNameStart(c)) {
                result += replace(line.substr(i, end - i));
                i = end;
                continue;
            }
        }
        result.append(line, i, end - i);
        i = end;
    }
    return result;
}

// Integer expressions of %define: + - * and parentheses over numbers and defined names.
class Expression {
public:
    // Keeps references to the text and the names, so both must outlive the object; define calls
    // value() in the same full expression, while its temporary substring still exists.
    Expression(const std::string& text, const std::map<std::string, long long>& names, int line)
        : text_(text), names_(names), line_(line)
    {
    }

    // Evaluates by recursive descent: sum calls product, product calls factor, and each leaves
    // position_ after what it used. Text left over at the end is a fault.
    long long value()
    {
        long long result = sum();
        skipBlanks();
        if (position_ != text_.size())
            fail("unexpected '" + text_.substr(position_) + "'");
        // The range joins signed and unsigned 32-bit values, so both -1 and 0FFFFFFFFh
        // (4294967295) pass.
        if (result < -2147483648LL || result > 4294967295LL)
            fail("value out of 32-bit range");
        return result;
    }

private:
    long long sum()
    {
        long long result = product();
        // A plus is consumed here but a minus only looked at, so that the body can tell them
        // apart. In "2 + -3 * 4" the plus is taken, then accept('-') succeeds, and 12 is
        // subtracted, giving -10.
        while (accept('+') || peek('-')) {
            if (accept('-'))
                result -= product();
            else
                result += product();
        }
        return result;
    }

    long long product()
    {
        long long result = factor();
        while (accept('*'))
            result *= factor();
        return result;
    }

    long long factor()
    {
        // The minus takes in one factor only, so -2 * 3 is (-2) * 3.
        if (accept('-'))
            return -factor();
        if (accept('(')) {
            long long result = sum();
            if (!accept(')'))
                fail("missing ')'");
            return result;
        }
        skipBlanks();
        std::size_t end = position_;
        while (end < text_.size() && isNameChar(text_[end]))
            ++end;
        if (end == position_)
            fail("missing operand");
        std::string word = text_.substr(position_, end - position_);
        position_ = end;
        return isNameStart(word[0]) ? named(word) : number(word);
    }

    long long named(const std::string& word)
    {
        auto found = names_.find(word);
        if (found == names_.end())
            fail("unknown name '" + word + "'");
        return found->second;
    }

    // Reads hexadecimal with a closing h, otherwise decimal: 0FFh gives the digits 0FF and the
    // value 255. The word starts with a digit, so digits is not empty here.
    long long number(const std::string& word)
    {
        bool hex = word.back() == 'h' || word.back() == 'H';
        std::string digits = hex ? word.substr(0, word.size() - 1) : word;
        std::size_t used = 0;
        long long result = 0;
        try {
            result = std::stoll(digits, &used, hex ? 16 : 10);
        } catch (const std::exception&) {
            // stoll throws when the value does not fit; zero then differs from the digit count and
            // leads to the same fault as a stray letter, such as 12A, where only two of three
            // characters are used.
            used = 0;
        }
        if (used != digits.size())
            fail("bad number '" + word + "'");
        return result;
    }

    void skipBlanks()
    {
        while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_])))
            ++position_;
    }

    bool peek(char c)
    {
        skipBlanks();
        return position_ < text_.size() && text_[position_] == c;
    }

    bool accept(char c)
    {
        if (!peek(c))
            return false;
        ++position_;
        return true;
    }

    [[noreturn]] void fail(const std::string& message) const { throw Error(line_, message); }

    const std::string& text_;
    const std::map<std::string, long long>& names_;
    int line_;
    std::size_t position_ = 0;
};

// Lines are kept as written, with parameters and constants still unreplaced; an argument is
// matched to its parameter by position.
struct Block {
    std::vector<std::string> parameters;
    std::vector<std::string> lines;
};

// "NAME(a, b)" or "NAME": the name and the trimmed list items.
struct Call {
    std::string name;
    std::vector<std::string> items;
};

// Serves both %block and %insert. "ROW(x, 4)" gives the name ROW and the items "x" and "4"; "ROW"
// and "ROW()" both give no items.
Call parseCall(const std::string& text, int line)
{
    Call call;
    std::size_t open = text.find('(');
    call.name = trimmed(text.substr(0, open));
    bool nameOk = !call.name.empty() && isNameStart(call.name[0]);
    for (char c : call.name)
        nameOk = nameOk && isNameChar(c);
    if (!nameOk)
        throw Error(line, "bad block name '" + call.name + "'");
    if (open == std::string::npos)
        return call;
    // The list ends at the first closing parenthesis and only blanks may follow, so an item cannot
    // contain parentheses itself.
    std::size_t close = text.find(')', open);
    if (close == std::string::npos || !trimmed(text.substr(close + 1)).empty())
        throw Error(line, "bad list after '" + call.name + "'");
    std::string inside = text.substr(open + 1, close - open - 1);
    if (trimmed(inside).empty())
        return call;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = inside.find(',', start);
        // After the last comma, comma is npos and the length becomes huge; substr cuts it to what
        // is left.
        std::string item = trimmed(inside.substr(start, comma - start));
        if (item.empty())
            throw Error(line, "empty item in the list of '" + call.name + "'");
        call.items.push_back(item);
        if (comma == std::string::npos)
            return call;
        start = comma + 1;
    }
}

// Holds the state of a single run, output included, so expand makes a new one for each call.
class Expander {
public:
    std::string run(const std::string& clear)
    {
        std::size_t start = 0;
        int number = 0;
        while (start < clear.size()) {
            std::size_t end = clear.find('\n', start);
            bool lastLine = end == std::string::npos;
            std::string line = clear.substr(start, lastLine ? std::string::npos : end - start);
            // A last line without a newline gets an empty ending, so the output does not gain one.
            take(line, lastLine ? "" : "\n", ++number);
            start = lastLine ? clear.size() : end + 1;
        }
        if (open_)
            throw Error(openLine_, "%block '" + openName_ + "' without %endblock");
        return output_;
    }

private:
    // While a block is open, lines are only stored, and %insert and %endblock are the only
    // directives accepted. For lines coming from insert, number is that of the %insert line in the
    // source, so their faults are reported there.
    void take(const std::string& line, const std::string& ending, int number)
    {
        std::string text = trimmed(line);
        bool directive = !text.empty() && text[0] == '%';
        if (directive)
            text = trimmed(text.substr(0, text.find(';')));
        if (open_) {
            if (directive && word(text) == "%endblock")
                closeBlock(text, number);
            else if (directive && word(text) != "%insert")
                throw Error(number, "'" + word(text) + "' inside a block");
            else
                keepInBlock(line, directive ? text : "", number);
            return;
        }
        if (!directive) {
            emit(line, ending);
        } else if (word(text) == "%define") {
            define(rest(text), number);
        } else if (word(text) == "%block") {
            openBlock(rest(text), number);
        } else if (word(text) == "%insert") {
            insert(rest(text), ending, number);
        } else if (word(text) == "%endblock") {
            throw Error(number, "%endblock without %block");
        } else {
            throw Error(number, "unknown directive '" + word(text) + "'");
        }
    }

    // Needs a non-empty text. Stopping at '(' as well as at blanks splits a directive from a list
    // written directly after it.
    static std::string word(const std::string& text)
    {
        std::size_t end = text.find_first_of(" \t(", 1);
        return text.substr(0, end);
    }

    static std::string rest(const std::string& text) { return trimmed(text.substr(word(text).size())); }

    void define(const std::string& text, int number)
    {
        std::size_t end = 0;
        while (end < text.size() && isNameChar(text[end]))
            ++end;
        std::string name = text.substr(0, end);
        if (name.empty() || !isNameStart(name[0]))
            throw Error(number, "%define needs a name");
        if (constants_.count(name))
            throw Error(number, "'" + name + "' defined twice");
        // The value is worked out now from the constants known so far and stored as a number:
        // after "%define W 320", "%define D W*2" stores 640.
        constants_[name] = Expression(text.substr(end), constants_, number).value();
    }

    void openBlock(const std::string& text, int number)
    {
        Call call = parseCall(text, number);
        if (blocks_.count(call.name))
            throw Error(number, "block '" + call.name + "' defined twice");
        open_ = true;
        openName_ = call.name;
        openLine_ = number;
        pending_ = Block{call.items, {}};
    }

    // A block inserts only blocks defined before it, so that no expansion can recur forever.
    void keepInBlock(const std::string& line, const std::string& directive, int number)
    {
        // Checks only that the named block exists; the number of arguments is checked when the
        // line is expanded by insert.
        if (!directive.empty())
            definedBlock(parseCall(rest(directive), number).name, number);
        pending_.lines.push_back(line);
    }

    const Block& definedBlock(const std::string& name, int number) const
    {
        auto found = blocks_.find(name);
        if (found == blocks_.end())
            throw Error(number, "unknown block '" + name + "'");
        return found->second;
    }

    void closeBlock(const std::string& text, int number)
    {
        if (!rest(text).empty())
            throw Error(number, "text after %endblock");
        // The block enters blocks_ only here, so an %insert naming it within its own body is still
        // refused as unknown.
        blocks_[openName_] = pending_;
        open_ = false;
    }

    // The parameters are replaced first and the result goes through take, so an argument may be a
    // constant's name and a parameter hides a constant of the same name. Constants get the values
    // known at the %insert, not at the %block.
    void insert(const std::string& text, const std::string& ending, int number)
    {
        Call call = parseCall(text, number);
        const Block& block = definedBlock(call.name, number);
        if (call.items.size() != block.parameters.size())
            throw Error(number, "block '" + call.name + "' takes " + std::to_string(block.parameters.size()) +
                                    " arguments, given " + std::to_string(call.items.size()));
        for (const std::string& bodyLine : block.lines) {
            // All parameters are replaced in one pass, so arguments may repeat parameter names:
            // with parameters a, b and arguments b, a, "mov a, b" becomes "mov b, a".
            std::string line = withNamesReplaced(bodyLine, [&](const std::string& name) {
                for (std::size_t i = 0; i < block.parameters.size(); ++i)
                    if (block.parameters[i] == name)
                        return call.items[i];
                return name;
            });
            take(line, "\n", number);
        }
        // Each body line was given a newline; when the %insert ends the source without one, the
        // last newline is taken off again.
        if (ending.empty() && !output_.empty())
            output_.pop_back();
    }

    void emit(const std::string& line, const std::string& ending)
    {
        output_ += withNamesReplaced(line, [this](const std::string& name) {
            auto found = constants_.find(name);
            // Constants are written in decimal whatever their spelling in the source, so 0FFh
            // appears as 255.
            return found == constants_.end() ? name : std::to_string(found->second);
        });
        output_ += ending;
    }

    std::map<std::string, long long> constants_;
    std::map<std::string, Block> blocks_;
    bool open_ = false;
    std::string openName_;
    // Kept so that a missing %endblock is reported at the %block line rather than at the end of
    // the source.
    int openLine_ = 0;
    Block pending_;
    std::string output_;
};

}  // namespace

std::string expand(const std::string& clear) { return Expander().run(clear); }

}  // namespace SourceExpansion
