// Construction of an Assembler: scan, preprocess, parse line by line, log source errors.
#include "corvid/Assembler.h"

#include <algorithm>
#include <cstring>

#include "app/LogFile.h"
#include "corvid/Parser.h"
#include "corvid/Preprocessor.h"

namespace Corvid {

Assembler::Assembler(const char* fileName) { assemble(fileName, nullptr); }

Assembler::Assembler(ClearText source) { assemble(nullptr, &source); }

Assembler::Assembler(std::shared_ptr<Program> assembled, bool failed)
    : program(std::move(assembled)), linker(program), failed(failed)
{
}

std::unique_ptr<Assembler> Assembler::unlinkedCopy() const
{
    return std::unique_ptr<Assembler>(new Assembler(program, failed));
}

// The external and symbol tables are shared by every Assembler of the
// process and outlive each of them; they are released at process end.
Assembler::~Assembler() = default;

void Assembler::assemble(const char* fileName, const ClearText* text)
{
    initialiseInstructionSet();
    parser = std::make_unique<Parser>(*this, instructionSet());
    try {
        if (text)
            scanText(text->text, text->length);
        else
            scan(fileName);
        preprocess(*this);
        program->keepText(sharedSourceText());
    } catch (const Error& error) {
        logError(error);
        releaseTokens();
        return;
    }
    parseAll();
    // The records hold all that linking needs; a routine's assembler lives as
    // long as its code, and its tokens would only take memory from the next
    // compiles.
    releaseTokens();
    parser.reset();
}

void Assembler::parseAll()
{
    failed = false;
    rewind();
    // One record per line at most: room for them before the first.
    const char* text = sourceText();
    program->reserve(static_cast<std::size_t>(std::count(text, text + std::strlen(text), '\n')) + 2);
    while (!isEndOfFile()) {
        try {
            Encoding encoding = parser->parseLine();
            // The parser stops at the end of the line at the latest, so the
            // line is found from where it stopped.
            program->append(std::move(encoding), currentLineStart());
        } catch (const Error& error) {
            logError(error);
        }
        if (isEndOfLine() && !isEndOfFile())
            advance();
    }
}

// The start of the source line that holds the current token, taken from the
// end-of-line token that closes it.
const char* Assembler::currentLineStart() const
{
    for (TokenCell* cell = currentCell(); cell && cell->token; cell = cell->next) {
        if (cell->token->isEndOfLine())
            return cell->token->getString();
    }
    return nullptr;
}

namespace {

// One write to the log holds at most 255 characters, so longer texts go in
// pieces; nothing of them, and no line break after them, is cut off.
void writeInPieces(const char* text, std::size_t length)
{
    constexpr std::size_t piece = 200;
    for (std::size_t done = 0; done < length; done += piece)
        shaderLog.write("%.*s", static_cast<int>(length - done < piece ? length - done : piece), text + done);
}

}  // namespace

void Assembler::logError(const Error& error)
{
    failed = true;
    shaderLog.write("\n");
    const char* message = error.getMessage()[0] == '\0' ? "<Unknown>" : error.getMessage();
    shaderLog.write("error: ");
    writeInPieces(message, std::strlen(message));
    shaderLog.write("\n");
    if (currentToken()) {
        while (!isEndOfLine())
            advance();
        const char* start = getString();
        if (!isEndOfFile())
            advance();
        writeInPieces(start, std::strcspn(start, "\n\r"));
    }
    shaderLog.write("\n");
}

}  // namespace Corvid
