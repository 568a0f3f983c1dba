// Tokens, lines and braces of a shader script, and the keywords the renderer interprets.
#include "resources/ShaderParser.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "app/LogFile.h"
#include "resources/DataName.h"

namespace {

// animMap names at most this many frames; the rest of the line is left out.
const std::size_t animationFrameLimit = 8;

// text is a view into the script's own buffer, so a token is usable only while that buffer lives;
// whatever is kept longer is copied into strings.
struct Token {
    std::string_view text;
    int line = 0;
    bool startsLine = false;
    bool quoted = false;

    // A quoted "{" is an ordinary word; only a bare one opens a block.
    bool is(char brace) const { return !quoted && text.size() == 1 && text[0] == brace; }
    bool isBrace() const { return is('{') || is('}'); }
};

// Only the first argument is folded, so the second must already be in lower case or nothing
// matches.
bool sameWord(const std::string& word, const char* lowerCase) { return foldCase(word) == lowerCase; }

// Splits the text into words, braces and quoted strings; every byte is looked at once.
class Tokenizer {
public:
    Tokenizer(const char* text, std::size_t length) : at_(text), end_(text + length) {}

    bool next(Token& token)
    {
        skipBlanksAndComments();
        if (at_ >= end_)
            return false;
        token.line = line_;
        // Set for the first token after a newline and cleared once that token is handed out;
        // readLine() relies on it to find where a keyword's arguments stop.
        token.startsLine = lineStart_;
        token.quoted = false;
        lineStart_ = false;
        const char* start = at_;
        if (*at_ == '{' || *at_ == '}') {
            ++at_;
        } else if (*at_ == '"') {
            start = ++at_;
            // A missing closing quote ends the string at the newline, which stays unread so that
            // skipBlanksAndComments() still counts the line. An empty pair of quotes yields an
            // empty word.
            while (at_ < end_ && *at_ != '"' && *at_ != '\n')
                ++at_;
            token.text = std::string_view(start, std::size_t(at_ - start));
            token.quoted = true;
            if (at_ < end_ && *at_ == '"')
                ++at_;
            return true;
        } else {
            // A brace ends a word, so "name{" gives two tokens. Comment marks count only where a
            // token could begin, so "a//b" stays one word. The cast keeps bytes above 127 inside
            // words where char is signed.
            while (at_<end_&& static_cast<unsigned char>(*at_)> ' ' && *at_ != '{' && *at_ != '}')
                ++at_;
        }
        token.text = std::string_view(start, std::size_t(at_ - start));
        return true;
    }

private:
    void skipBlanksAndComments()
    {
        while (at_ < end_) {
            char c = *at_;
            if (c == '\n') {
                newLine();
                ++at_;
            } else if (static_cast<unsigned char>(c) <= ' ') {
                ++at_;  // blanks, control bytes and zero bytes alike
            } else if (c == '/' && at_ + 1 < end_ && at_[1] == '/') {
                while (at_ < end_ && *at_ != '\n')
                    ++at_;
            } else if (c == '/' && at_ + 1 < end_ && at_[1] == '*') {
                for (at_ += 2; at_ < end_ && !(*at_ == '*' && at_ + 1 < end_ && at_[1] == '/'); ++at_)
                    if (*at_ == '\n')
                        newLine();
                at_ = at_ < end_ ? at_ + 2 : end_;
            } else {
                return;
            }
        }
    }

    void newLine()
    {
        ++line_;
        lineStart_ = true;
    }

    const char* at_;
    const char* end_;
    int line_ = 1;
    bool lineStart_ = true;
};

// Recursive descent over the tokens: run() takes a name and its brace, readShader() the body,
// readStage() each nested block, and readLine() gathers one keyword line, which the interpret
// methods turn into fields. A structural error ends the whole script, because the braces after it
// can no longer be matched; a bad argument only costs a warning and that setting.
class ScriptParser {
public:
    ScriptParser(const char* text, std::size_t length, const char* scriptName)
        : tokens_(text, length), script_(scriptName ? scriptName : "")
    {
    }

    // The result is moved out of the member on each way out, so a parser serves for one run.
    std::vector<ShaderDefinition> run()
    {
        Token name;
        while (take(name)) {
            if (!withinBudget(name.line))
                return std::move(definitions_);
            if (name.isBrace())
                return broken(name.line, "a brace outside any shader");
            ShaderDefinition definition;
            definition.name = foldCase(std::string(name.text));
            definition.script = script_;
            definition.line = name.line;
            Token open;
            if (!take(open))
                return broken(name.line, "a shader name without its body");
            if (!open.is('{'))
                return broken(open.line, "'{' expected after the shader name");
            // The reason is already logged at this point. The unfinished definition is a local and
            // is dropped, while those completed before it are returned.
            if (!readShader(definition))
                return std::move(definitions_);
            definitions_.push_back(std::move(definition));
        }
        return std::move(definitions_);
    }

private:
    // Counts one more kept item; false (logged) once the script holds too many.
    bool withinBudget(int line)
    {
        // Shader names, stage openings and keyword lines are counted here, and readLine() adds
        // each argument. "surfaceparm nodraw" therefore costs 2.
        if (++items_ <= shaderScriptItemLimit)
            return true;
        logBreak(line, "more shaders, stages, lines and words than a script may hold");
        return false;
    }

    bool take(Token& token)
    {
        // A token put back is served before the tokenizer is asked for more, with its line number
        // and startsLine flag unchanged.
        if (hasPending_) {
            token = pending_;
            hasPending_ = false;
            return true;
        }
        return tokens_.next(token);
    }

    void putBack(const Token& token)
    {
        // There is one slot, so a second putBack() before the next take() would lose the first
        // token.
        pending_ = token;
        hasPending_ = true;
    }

    std::vector<ShaderDefinition> broken(int line, const char* why)
    {
        logBreak(line, why);
        return std::move(definitions_);
    }

    void logBreak(int line, const char* why)
    {
        debugLog.write("Shader script %.80s: cannot be parsed from line %d on (%s); the shaders before it are kept\n",
                       script_.c_str(), line, why);
    }

    // The keyword and the words after it up to the end of its line or the next brace.
    KeywordLine readLine(const Token& first)
    {
        KeywordLine line;
        line.line = first.line;
        // Only the keyword is folded. Arguments stay as written because image names must keep
        // their case; each interpret method folds the ones it compares.
        line.words.push_back(foldCase(std::string(first.text)));
        Token token;
        while (take(token)) {
            // The first token is taken without this test, so in "{ map a.tga }" on one line, map
            // is still the keyword, a.tga its argument, and the closing brace goes back for
            // readStage().
            if (token.startsLine || token.isBrace()) {
                putBack(token);
                break;
            }
            // Counted without a check, so the limit takes effect at the caller's next
            // withinBudget(); one long line can overrun it.
            ++items_;
            line.words.emplace_back(token.text);
        }
        return line;
    }

    bool readShader(ShaderDefinition& definition)
    {
        Token token;
        while (take(token)) {
            // Tested before the budget, so a closing brace costs nothing and a shader that just
            // fits can still be completed.
            if (token.is('}'))
                return true;
            if (!withinBudget(token.line))
                return false;
            if (token.is('{')) {
                ShaderStage stage;
                if (!readStage(stage, token.line))
                    return false;
                // Reached only for a closed stage, so stages never holds half of one.
                definition.stages.push_back(std::move(stage));
                continue;
            }
            KeywordLine line = readLine(token);
            interpretGlobal(definition, line);
            // Stored after interpretation whatever its outcome, so unknown and rejected keywords
            // remain available as text.
            definition.keywords.push_back(std::move(line));
        }
        // The text ran out. The line where the shader began is reported, as the end of the script
        // would not tell which shader is open.
        logBreak(definition.line, "the shader is not closed");
        return false;
    }

    bool readStage(ShaderStage& stage, int openLine)
    {
        Token token;
        while (take(token)) {
            if (token.is('}'))
                return true;
            if (token.is('{')) {
                logBreak(token.line, "a brace inside a stage");
                return false;
            }
            if (!withinBudget(token.line))
                return false;
            KeywordLine line = readLine(token);
            interpretStage(stage, line);
            stage.keywords.push_back(std::move(line));
        }
        logBreak(openLine, "the stage is not closed");
        return false;
    }

    void warn(const KeywordLine& line, const char* what)
    {
        // readLine() puts the keyword in first, so words[0] exists. The precisions bound how much
        // of the script's own text goes into the log.
        debugLog.write("Shader script %.80s line %d: %.40s %s\n", script_.c_str(), line.line, line.words[0].c_str(),
                       what);
    }

    bool hasArguments(const KeywordLine& line, std::size_t count)
    {
        // words[0] is the keyword itself, so one argument means at least two words.
        if (line.words.size() > count)
            return true;
        warn(line, "lacks its arguments; left out");
        return false;
    }

    // The argument at index as a finite number; logs and leaves value alone otherwise.
    bool number(const KeywordLine& line, std::size_t index, float& value)
    {
        if (index >= line.words.size()) {
            warn(line, "lacks a number; its default is kept");
            return false;
        }
        const char* text = line.words[index].c_str();
        char* end = nullptr;
        float parsed = std::strtof(text, &end);
        // The whole word must be a number: an empty word stops strtof at its start, "0.5x" leaves
        // a rest, and "inf", "nan" or "1e99" is not finite. Later arithmetic can then count on
        // finite input.
        if (end == text || *end != '\0' || !std::isfinite(parsed)) {
            warn(line, "has an argument that is not a number; its default is kept");
            return false;
        }
        value = parsed;
        return true;
    }

    bool numbers(const KeywordLine& line, std::size_t first, float* values, int count)
    {
        bool all = true;
        // number() stands left of && so that it runs for each index even after a failure. With "x
        // 0.5" the first is logged, the second still stored, and the result is false; callers must
        // not use the values then.
        for (int i = 0; i < count; ++i)
            all = number(line, first + std::size_t(i), values[i]) && all;
        return all;
    }

    bool wave(const KeywordLine& line, std::size_t first, Wave& result)
    {
        // The position in this list is cast to Wave::Function, so the order must match that enum
        // and the loop's 6 the length of the list.
        static const char* const names[] = {"sin", "triangle", "square", "sawtooth", "inversesawtooth", "noise"};
        if (first >= line.words.size()) {
            warn(line, "lacks its wave; left out");
            return false;
        }
        std::string function = foldCase(line.words[first]);
        bool known = false;
        for (int i = 0; i < 6; ++i)
            if (function == names[i]) {
                result.function = Wave::Function(i);
                known = true;
            }
        if (!known) {
            warn(line, "names an unknown wave; left out");
            return false;
        }
        // Read into a local array first, so a bad number leaves base, amplitude, phase and
        // frequency as they were. The function has already been replaced by then, so callers go by
        // the return value.
        float values[4] = {0, 0, 0, 0};
        if (!numbers(line, first + 1, values, 4))
            return false;
        result.base = values[0];
        result.amplitude = values[1];
        result.phase = values[2];
        result.frequency = values[3];
        return true;
    }

    void interpretGlobal(ShaderDefinition& definition, const KeywordLine& line)
    {
        // Already in lower case from readLine(), hence the plain comparisons. Keywords not named
        // here are no error; readShader() keeps their lines.
        const std::string& keyword = line.words[0];
        if (keyword == "surfaceparm") {
            if (!hasArguments(line, 1))
                return;
            // Each surfaceparm line adds its bit to those of earlier lines. Other parameters set
            // no bit and log nothing.
            std::string parameter = foldCase(line.words[1]);
            if (parameter == "nodraw")
                definition.surface |= ShaderDefinition::NODRAW;
            else if (parameter == "sky")
                definition.surface |= ShaderDefinition::SKY;
            else if (parameter == "nolightmap")
                definition.surface |= ShaderDefinition::NOLIGHTMAP;
            else if (parameter == "trans")
                definition.surface |= ShaderDefinition::TRANS;
        } else if (keyword == "skyparms") {
            interpretSky(definition, line);
        } else if (keyword == "cull") {
            interpretCull(definition, line);
        } else if (keyword == "sort") {
            interpretSort(definition, line);
        } else if (keyword == "deformvertexes") {
            interpretDeform(definition, line);
        }
    }

    // deformVertexes KIND ARGUMENTS: kept when this renderer moves vertices by it and its numbers
    // are sound; otherwise one line is logged and the surface is drawn as stored.
    void interpretDeform(ShaderDefinition& definition, const KeywordLine& line)
    {
        if (!hasArguments(line, 1))
            return;
        VertexDeform deform;
        std::string kind = foldCase(line.words[1]);
        // Words after the kind that each kind needs.
        static const struct {
            const char* kind;
            std::size_t words;
        } needs[] = {{"wave", 6}, {"move", 8}, {"bulge", 3}};
        // Checked as a whole first, so a short line logs one warning instead of one for each
        // missing number. For "wave" the line needs 8 words: the keyword, the kind, the divisor,
        // the function and four numbers.
        for (const auto& need : needs)
            if (kind == need.kind && line.words.size() < 2 + need.words) {
                warn(line, "lacks some of its arguments; the surface keeps its shape");
                return;
            }
        bool valid = false;
        if (kind == "autosprite" || kind == "autosprite2") {
            deform.kind = kind == "autosprite" ? VertexDeform::AUTOSPRITE : VertexDeform::AUTOSPRITE2;
            valid = true;
        } else if (kind == "wave") {
            deform.kind = VertexDeform::WAVE;
            float divisor = 0;
            // If the divisor is not a number the wave is not read, and the deform is dropped below
            // whatever spread comes out as.
            valid = number(line, 2, divisor) && wave(line, 3, deform.wave);
            if (valid && divisor == 0) {
                warn(line, "divides by 0; the vertices move together");
                // A huge divisor makes spread about 1e-30, in effect 0, without dividing by zero.
                // An ordinary divisor of 100 gives 0.01.
                divisor = 1e30f;
            }
            deform.spread = 1.0f / divisor;
        } else if (kind == "move") {
            deform.kind = VertexDeform::MOVE;
            valid = numbers(line, 2, deform.direction, 3) && wave(line, 5, deform.wave);
        } else if (kind == "bulge") {
            deform.kind = VertexDeform::BULGE;
            float values[3] = {0, 0, 0};
            valid = numbers(line, 2, values, 3);
            deform.bulgeWidth = values[0];
            deform.bulgeHeight = values[1];
            deform.bulgeSpeed = values[2];
        } else {
            // Logged where a level draws the shader, not for every script read.
            definition.deformsLeftOut.push_back(kind);
            return;
        }
        // Written as a negated <= so that a reach that is not a number is rejected too; a plain >
        // would let it through.
        if (valid && !(deform.reach() <= mostDeformReach)) {
            warn(line, "would move vertices farther than any surface moves; left out");
            valid = false;
        }
        if (valid)
            definition.deforms.push_back(deform);
    }

    void interpretSky(ShaderDefinition& definition, const KeywordLine& line)
    {
        definition.hasSky = true;
        // The words are far box, cloud height and near box, at indexes 1 to 3. A line with only
        // the far box keeps it, takes "-" for the near box and leaves the height at its default.
        definition.farBox = line.words.size() > 1 ? line.words[1] : "-";
        definition.nearBox = line.words.size() > 3 ? line.words[3] : "-";
        if (line.words.size() < 4)
            warn(line, "lacks some of its three arguments; \"-\" and 128 stand for them");
        if (line.words.size() > 2 && line.words[2] != "-") {
            // Parsed into a copy, so a height of 0 or below leaves the definition's value alone.
            float height = definition.cloudHeight;
            if (number(line, 2, height) && height > 0)
                definition.cloudHeight = height;
        }
    }

    void interpretCull(ShaderDefinition& definition, const KeywordLine& line)
    {
        if (!hasArguments(line, 1))
            return;
        std::string side = foldCase(line.words[1]);
        if (side == "front")
            definition.cull = ShaderDefinition::CULL_FRONT;
        else if (side == "back")
            definition.cull = ShaderDefinition::CULL_BACK;
        else if (side == "none" || side == "disable" || side == "twosided")
            definition.cull = ShaderDefinition::CULL_NONE;
        else
            warn(line, "names an unknown side; front is kept");
    }

    void interpretSort(ShaderDefinition& definition, const KeywordLine& line)
    {
        // Named classes stand for fixed numbers: "sort additive" stores 9. Any other word is read
        // as a number, so "sort 5" stores 5, and one that fails leaves sort unchanged.
        static const struct {
            const char* name;
            float value;
        } classes[] = {{"portal", 1},     {"sky", 2},      {"opaque", 3},  {"banner", 6},
                       {"underwater", 8}, {"additive", 9}, {"nearest", 16}};
        if (!hasArguments(line, 1))
            return;
        std::string value = foldCase(line.words[1]);
        for (const auto& sortClass : classes)
            if (value == sortClass.name) {
                definition.sort = sortClass.value;
                return;
            }
        number(line, 1, definition.sort);
    }

    void interpretStage(ShaderStage& stage, const KeywordLine& line)
    {
        const std::string& keyword = line.words[0];
        if (keyword == "map" || keyword == "clampmap") {
            if (!hasArguments(line, 1))
                return;
            // Set from whichever of the two keywords is being read, so a later map line undoes an
            // earlier clampmap.
            stage.clamp = keyword == "clampmap";
            setImage(stage, line.words[1]);
        } else if (keyword == "animmap") {
            interpretAnimation(stage, line);
        } else if (keyword == "blendfunc") {
            interpretBlend(stage, line);
        } else if (keyword == "tcmod") {
            interpretMotion(stage, line);
        } else if (keyword == "rgbgen" || keyword == "alphagen") {
            // The keyword selects both the target and how many constants it takes: three for
            // colour, one for alpha.
            interpretColour(keyword == "rgbgen" ? stage.rgbGen : stage.alphaGen, line, keyword == "rgbgen" ? 3 : 1);
        } else if (keyword == "alphafunc") {
            if (hasArguments(line, 1))
                stage.alphaFunction = foldCase(line.words[1]);
        } else if (keyword == "detail") {
            stage.detail = true;
        } else if (keyword == "depthwrite") {
            stage.depthWrite = true;
        } else if (keyword == "depthfunc") {
            // Each depthFunc line decides afresh, so any argument other than equal, or none,
            // clears the flag.
            stage.depthEqual = line.words.size() > 1 && sameWord(line.words[1], "equal");
        } else if (keyword == "tcgen") {
            // base (and vector, which this renderer does not draw) keep the surface's coordinates.
            stage.environment = line.words.size() > 1 && sameWord(line.words[1], "environment");
            stage.lightmapCoordinates = line.words.size() > 1 && sameWord(line.words[1], "lightmap");
        }
    }

    // "const ( R G B )" or "const A": the numbers after the word, parentheses apart.
    void interpretColour(StageColour& colour, const KeywordLine& line, int constants)
    {
        if (!hasArguments(line, 1))
            return;
        std::string source = foldCase(line.words[1]);
        if (source == "identity") {
            colour.source = StageColour::IDENTITY;
        } else if (source == "identitylighting") {
            colour.source = StageColour::IDENTITY_LIGHTING;
        } else if (source == "vertex" || source == "exactvertex") {
            colour.source = StageColour::VERTEX;
        } else if (source == "oneminusvertex") {
            colour.source = StageColour::ONE_MINUS_VERTEX;
        } else if (source == "wave") {
            // The source changes only once the wave is complete; otherwise the stage keeps the
            // source it had.
            if (wave(line, 2, colour.wave))
                colour.source = StageColour::WAVE;
        } else if (source == "const") {
            // Copying the line keeps its number for warnings. "rgbgen const ( 0.5 0.5 1 )" shrinks
            // from 7 words to 5, which puts the numbers at indexes 2 to 4. Only a parenthesis
            // standing as its own word is removed.
            KeywordLine numbersOnly = line;
            numbersOnly.words.clear();
            for (const std::string& word : line.words)
                if (word != "(" && word != ")")
                    numbersOnly.words.push_back(word);
            // A local array, so one bad component leaves the stage's constant and source as they
            // were instead of mixing old and new.
            float values[3] = {1.0f, 1.0f, 1.0f};
            if (numbers(numbersOnly, 2, values, constants)) {
                colour.source = StageColour::CONSTANT;
                for (int i = 0; i < constants; ++i)
                    colour.constant[i] = values[i];
            }
        } else {
            colour.source = StageColour::OTHER;  // lighting of models, portals: drawn as identity
        }
    }

    void setImage(ShaderStage& stage, const std::string& image)
    {
        // The last map line of a stage wins: the earlier images go and both flags are set anew.
        stage.images.clear();
        stage.lightmap = sameWord(image, "$lightmap");
        stage.whiteImage = sameWord(image, "$whiteimage");
        // Names beginning with "$" are built in and not files, so they never enter images.
        if (!image.empty() && image[0] != '$')
            stage.images.push_back(image);
    }

    void interpretAnimation(ShaderStage& stage, const KeywordLine& line)
    {
        if (line.words.size() < 3) {
            warn(line, "lacks its images; left out");
            return;
        }
        // Stays 0 if the word is not a number, which gives a still image. number() has logged that
        // case, so the second warning is only for a number that is 0 or negative.
        float frequency = 0;
        if (number(line, 1, frequency) && frequency <= 0)
            warn(line, "has a frequency that is not above 0; its first image stands still");
        stage.framesPerSecond = frequency > 0 ? frequency : 0;
        stage.images.clear();
        // Images begin at index 2, after the keyword and frequency: "animmap 10 a b c" has 5 words
        // and gives three frames at 10 per second.
        for (std::size_t i = 2; i < line.words.size() && stage.images.size() < animationFrameLimit; ++i)
            stage.images.push_back(line.words[i]);
        if (line.words.size() - 2 > animationFrameLimit)
            warn(line, "names more than 8 images; the first 8 are kept");
    }

    void interpretBlend(ShaderStage& stage, const KeywordLine& line)
    {
        if (!hasArguments(line, 1))
            return;
        std::string first = foldCase(line.words[1]);
        // Two words are taken as the factors without checking their names. A single word is a
        // shorthand that sets both factors, since blends() looks at blendSource alone.
        if (line.words.size() > 2) {
            stage.blendSource = first;
            stage.blendDestination = foldCase(line.words[2]);
        } else if (first == "add") {
            stage.blendSource = "gl_one";
            stage.blendDestination = "gl_one";
        } else if (first == "filter") {
            stage.blendSource = "gl_dst_color";
            stage.blendDestination = "gl_zero";
        } else if (first == "blend") {
            stage.blendSource = "gl_src_alpha";
            stage.blendDestination = "gl_one_minus_src_alpha";
        } else {
            warn(line, "names an unknown blend; the stage stays opaque");
        }
    }

    void interpretMotion(ShaderStage& stage, const KeywordLine& line)
    {
        if (!hasArguments(line, 1))
            return;
        // Built in a local and appended only if its numbers were read, so a rejected line leaves
        // no gap among the motions before and after it.
        TextureMotion motion;
        std::string kind = foldCase(line.words[1]);
        bool valid = false;
        if (kind == "scroll" || kind == "scale") {
            motion.kind = kind == "scroll" ? TextureMotion::SCROLL : TextureMotion::SCALE;
            // scroll and scale fill values[0] and [1], rotate only [0], transform all six; the
            // unused ones stay 0.
            valid = numbers(line, 2, motion.values, 2);
        } else if (kind == "rotate") {
            motion.kind = TextureMotion::ROTATE;
            valid = number(line, 2, motion.values[0]);
        } else if (kind == "transform") {
            motion.kind = TextureMotion::TRANSFORM;
            valid = numbers(line, 2, motion.values, 6);
        } else if (kind == "stretch") {
            motion.kind = TextureMotion::STRETCH;
            valid = wave(line, 2, motion.wave);
        } else if (kind == "turb") {
            motion.kind = TextureMotion::TURB;
            // Some scripts write a wave function before the four numbers.
            std::size_t first = line.words.size() > 6 ? 3 : 2;
            // "tcmod turb 0 1 0 2" has 6 words, so the numbers start at index 2. With a function
            // word there are 7 and they start at 3; that word is passed over and the wave is a
            // sine either way.
            float values[4] = {0, 0, 0, 0};
            valid = numbers(line, first, values, 4);
            motion.wave = {Wave::SIN, values[0], values[1], values[2], values[3]};
        } else {
            return;  // kinds this renderer does not move by
        }
        if (valid)
            stage.motions.push_back(motion);
    }

    Tokenizer tokens_;
    std::string script_;
    std::vector<ShaderDefinition> definitions_;
    // Meaningful only while hasPending_ is true.
    Token pending_;
    bool hasPending_ = false;
    // Runs over the whole script and is not reset between shaders, so the limit bounds what one
    // script can make the parser keep.
    std::size_t items_ = 0;
};

}  // namespace

// The definitions own copies of their words, so the caller may free text afterwards. text needs no
// terminating zero, as length bounds the reading. scriptName goes into log lines and each
// definition's script field, and may be null.
std::vector<ShaderDefinition> parseShaderScript(const char* text, std::size_t length, const char* scriptName)
{
    if (!text)
        return {};
    return ScriptParser(text, length, scriptName).run();
}
