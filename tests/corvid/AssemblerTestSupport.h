// Helpers for the assembler tests: a private working directory for the shader log, and assembling text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "corvid/Assembler.h"

namespace corvidtest {

// Each test runs in a directory of its own, so that its "ShaderLog.txt" is
// not shared with tests running in parallel.
class AssemblerTest : public testing::Test {
protected:
    void SetUp() override
    {
        Corvid::initialiseInstructionSet();
        Corvid::defineBuiltinSymbols();
        char pattern[] = "/tmp/corvid-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous = cwd;
        ASSERT_EQ(chdir(directory.c_str()), 0);
    }

    void TearDown() override
    {
        EXPECT_EQ(chdir(previous.c_str()), 0);
        std::string command = "rm -rf '" + directory + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    static std::unique_ptr<Corvid::Assembler> assemble(const std::string& text)
    {
        return std::make_unique<Corvid::Assembler>(Corvid::Assembler::ClearText{text.data(), text.size()});
    }

    static std::string shaderLog()
    {
        std::ifstream file("ShaderLog.txt", std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        return content.str();
    }

    // The first "error: ..." message of the log, or "no error".
    static std::string firstLoggedError()
    {
        std::string log = shaderLog();
        std::size_t at = log.find("error: ");
        if (at == std::string::npos)
            return "no error";
        std::size_t end = log.find('\n', at);
        return log.substr(at + 7, end - at - 7);
    }

    // Hex bytes ("05 05 00 00 00") of every line but the final terminator.
    static std::string hexBytes(const Corvid::Assembler& assembler)
    {
        std::string text;
        std::size_t count = assembler.codeSize();
        const uint8_t* code = assembler.codeStart();
        for (std::size_t i = 0; i + 1 < count; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02X", code[i]);
            if (!text.empty())
                text += ' ';
            text += byte;
        }
        return text;
    }

    // Assembles and links `source` (without an entry name) and returns its
    // bytes, the logged error, or the link error, whichever comes first.
    static std::string outcome(const std::string& source)
    {
        std::remove("ShaderLog.txt");
        auto assembler = assemble(source);
        if (assembler->hasFailed())
            return "error: " + firstLoggedError();
        try {
            assembler->entryPoint(nullptr);
        } catch (const Corvid::Error& error) {
            return std::string("link error: ") + error.getMessage();
        }
        return hexBytes(*assembler);
    }

    template <typename Function>
    static Function entryAs(Corvid::Assembler& assembler, const char* name)
    {
        void* entry = assembler.entryPoint(name);
        Function function;
        std::memcpy(&function, &entry, sizeof function);
        return function;
    }

    // The message of the Corvid::Error thrown by linking, or "no error".
    static std::string linkError(Corvid::Assembler& assembler, const char* name)
    {
        try {
            assembler.entryPoint(name);
        } catch (const Corvid::Error& error) {
            return error.getMessage();
        }
        return "no error";
    }

private:
    std::string directory;
    std::string previous;
};

}  // namespace corvidtest
