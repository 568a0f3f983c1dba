// Mutated archives: whatever the bytes, opening and reading never fails in an uncontrolled way,
// and an entry either reads whole at its indexed size (within the bound) or reads as missing.
// Run under the sanitizer build (HALVENOR_SANITIZE) for the memory checks.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "resources/DataName.h"
#include "resources/PakArchive.h"
#include "tests/resources/ScratchDirectory.h"
#include "tests/resources/ZipWriter.h"

namespace {

// A seed archive as the game's tools write them: deflated entries, made by libzip.
std::vector<char> deflatedArchive(const std::vector<std::pair<std::string, std::string>>& files)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const auto& file : files) {
        zip_source_t* data = zip_source_buffer(archive, file.second.data(), file.second.size(), 0);
        zip_file_add(archive, file.first.c_str(), data, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive);
    zip_stat_t status;
    std::vector<char> bytes;
    if (zip_source_stat(target, &status) == 0 && zip_source_open(target) == 0) {
        bytes.resize(status.size);
        zip_source_read(target, bytes.data(), status.size);
        zip_source_close(target);
    }
    zip_source_free(target);
    zip_error_fini(&error);
    return bytes;
}

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

struct Outcome {
    int opened = 0;
    int readWhole = 0;
};

void openAndReadEverything(std::vector<char> bytes, Outcome& outcome)
{
    std::unique_ptr<PakArchive> archive = PakArchive::openBytes(std::move(bytes), "fuzz.pk3");
    if (!archive)
        return;
    ++outcome.opened;
    for (int entry = 0; entry < archive->entryCount(); ++entry) {
        ASSERT_LE(archive->size(entry), PakArchive::maximumEntryBytes);
        EXPECT_EQ(archive->find(foldCase(archive->name(entry))), entry);
        std::vector<char> data;
        if (archive->read(entry, data)) {
            ++outcome.readWhole;
            ASSERT_EQ(data.size(), archive->size(entry)) << archive->name(entry);
        } else {
            ASSERT_TRUE(data.empty());
        }
    }
    archive->list("scripts");
}

TEST(ArchiveFuzzTest, MutatedArchivesOpenAndReadOrAreRefused)
{
    ScratchDirectory scratch;  // the skipped archives' log lines go here
    const std::vector<char> deflated = deflatedArchive({
        {"maps/a.bsp", repeated("IBSP.", 400)},
        {"scripts/a.shader", "textures/a\n{\n\tmap textures/a.tga\n}\n"},
        {"Textures/A.tga", repeated("\x01\x02\x03", 300)},
        {"empty.txt", ""},
    });
    const std::vector<char> stored = ZipWriter().add("a.txt", "stored text").add("b/c.txt", "more").bytes();
    ASSERT_FALSE(deflated.empty());

    Outcome seeds;
    openAndReadEverything(deflated, seeds);
    openAndReadEverything(stored, seeds);
    ASSERT_EQ(seeds.opened, 2);
    ASSERT_EQ(seeds.readWhole, 6);

    std::mt19937 random(20261221);
    Outcome mutants;
    // HALVENOR_FUZZ_ITERATIONS sets a longer campaign by hand.
    const char* configured = std::getenv("HALVENOR_FUZZ_ITERATIONS");
    const int rounds = configured ? std::max(1, std::atoi(configured)) : 3000;
    for (int round = 0; round < rounds; ++round) {
        std::vector<char> bytes = round % 2 == 0 ? deflated : stored;
        switch (random() % 4) {
        case 0:  // a few bytes changed anywhere
        case 1:
            for (int flips = 1 + int(random() % 8); flips > 0; --flips)
                bytes[random() % bytes.size()] = static_cast<char>(random());
            break;
        case 2:  // cut short
            bytes.resize(random() % bytes.size());
            break;
        case 3:  // a field near the end (the directory) set to a large number
            for (int i = 0; i < 4; ++i)
                bytes[bytes.size() - 1 - random() % std::min<std::size_t>(bytes.size(), 120)] = '\xFF';
            break;
        }
        openAndReadEverything(std::move(bytes), mutants);
        if (HasFatalFailure())
            return;
    }
    // Many mutants still open, so reading their entries was exercised too.
    EXPECT_GT(mutants.opened, rounds / 10);
    EXPECT_GT(mutants.readWhole, rounds / 10);
    std::cout << rounds << " mutated archives, " << mutants.opened << " opened, " << mutants.readWhole
              << " entries read whole\n";
}

}  // namespace
