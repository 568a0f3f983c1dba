// Mutation fuzzer for the image readers: mutates small Targa and JPEG files
// and decodes them, Targa files in a child process each because a broken
// Targa file ends the process. Prints how the inputs ended.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "raster/ColorBuffer.h"
#include "resources/JpegReader.h"
#include "resources/TargaReader.h"
#include "tests/resources/ImageFixtures.h"

// Huge announced sizes must fail as allocations, not abort the sanitizer.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

constexpr int DecodedNormally = 3;
constexpr int DecodedUnholdable = 4;

Bytes noiseSamples(int count, std::uint32_t seed)
{
    Bytes samples;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        samples.push_back(static_cast<unsigned char>(seed >> 16));
    }
    return samples;
}

std::vector<Bytes> targaSeeds()
{
    return {
        targa(2, 7, 5, 24, noiseSamples(7 * 5 * 3, 1)),
        targa(10, 6, 4, 32, {0x85, 1, 2, 3, 4, 0x02, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x8F, 9, 9, 9, 9}),
        targa(10, 5, 2, 16, {0x89, 0xFF, 0x7F}),
        targa(1, 4, 4, 8, rampColourMap() + noiseSamples(16, 2)),
        targa(9, 4, 4, 8, rampColourMap() + Bytes{0x8F, 7}),
    };
}

std::vector<Bytes> jpegSeeds()
{
    return {encodeJpeg(24, 17, 3, noiseSamples(24 * 17 * 3, 3)), encodeJpeg(16, 16, 1, noiseSamples(256, 4), 60)};
}

// Sides around the bounds of a picture, and beyond what any file can hold.
Bytes withExtremeSides(Bytes bytes, std::mt19937& random)
{
    const int sides[] = {0, 1, 2, 2047, 2048, 2049, 4096, 16384, 32767, 65535};
    const int width = sides[random() % 10], height = sides[random() % 10];
    if (bytes.size() > 1 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return withFrameSize(bytes, width, height);
    if (bytes.size() < 16)
        return bytes;
    bytes[12] = static_cast<unsigned char>(width & 0xFF);
    bytes[13] = static_cast<unsigned char>(width >> 8);
    bytes[14] = static_cast<unsigned char>(height & 0xFF);
    bytes[15] = static_cast<unsigned char>(height >> 8);
    return bytes;
}

bool holdable(const ColorBuffer& image)
{
    return image.pixels != nullptr && image.width >= 1 && image.height >= 1 && image.width <= maxPictureSide &&
           image.height <= maxPictureSide;
}

Bytes mutate(const Bytes& seed, std::mt19937& random)
{
    Bytes bytes = seed;
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    switch (random() % 6) {
    case 5:
        bytes = withExtremeSides(bytes, random);
        break;
    case 0:  // a few random bytes
        for (int i = 1 + static_cast<int>(random() % 8); i > 0 && !bytes.empty(); --i)
            bytes[pick(bytes.size())] = static_cast<unsigned char>(random());
        break;
    case 1:  // cut short
        bytes.resize(pick(bytes.size() + 1));
        break;
    case 2:  // a header byte set to an extreme
        if (bytes.size() > 17)
            bytes[pick(18)] = (random() & 1) ? 0xFF : static_cast<unsigned char>(random());
        break;
    case 3: {  // bit flips
        for (int i = 1 + static_cast<int>(random() % 4); i > 0 && !bytes.empty(); --i)
            bytes[pick(bytes.size())] ^= static_cast<unsigned char>(1u << (random() % 8));
        break;
    }
    default: {  // a chunk repeated somewhere else
        if (bytes.empty())
            break;
        const std::size_t from = pick(bytes.size());
        const std::size_t length = 1 + pick(bytes.size() - from);
        const Bytes chunk(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + length));
        bytes.insert(bytes.begin() + static_cast<long>(pick(bytes.size())), chunk.begin(), chunk.end());
    }
    }
    return bytes;
}

// Child exit codes: 0 the fatal path, DecodedNormally a finished decode, DecodedUnholdable a
// decode whose picture has sides outside 1 to maxPictureSide.
int decodeTargaInChild(const Bytes& bytes)
{
    const pid_t child = fork();
    if (child == 0) {
        ColorBuffer image;
        decodeTarga(bytes.data(), bytes.size(), image);
        _exit(holdable(image) ? DecodedNormally : DecodedUnholdable);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return -WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv)
{
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 20000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1u;
    std::mt19937 random(seed);

    // The fatal path writes to the debug log in the working directory.
    char directory[] = "/tmp/image-fuzz-XXXXXX";
    if (mkdtemp(directory) == nullptr || chdir(directory) != 0)
        return 1;

    const std::vector<Bytes> targas = targaSeeds();
    int decoded = 0, fatal = 0, faults = 0;
    for (int i = 0; i < iterations; ++i) {
        const Bytes input = mutate(targas[static_cast<std::size_t>(i) % targas.size()], random);
        const int result = decodeTargaInChild(input);
        if (result == DecodedNormally)
            ++decoded;
        else if (result == 0)
            ++fatal;
        else {
            ++faults;
            std::printf("targa fault %d on input %d (%zu bytes)\n", result, i, input.size());
        }
    }
    std::printf("targa: %d inputs, %d decoded, %d fatal-error exits, %d faults\n", iterations, decoded, fatal, faults);

    const std::vector<Bytes> jpegs = jpegSeeds();
    int accepted = 0, rejected = 0, inconsistent = 0;
    for (int i = 0; i < iterations; ++i) {
        const Bytes input = mutate(jpegs[static_cast<std::size_t>(i) % jpegs.size()], random);
        ColorBuffer image;
        if (decodeJpeg(input.data(), input.size(), image)) {
            ++accepted;
            if (!holdable(image))
                ++inconsistent;
        } else {
            ++rejected;
        }
    }
    std::printf("jpeg: %d inputs, %d decoded, %d rejected, %d inconsistent results\n", iterations, accepted, rejected,
                inconsistent);
    std::system((std::string("rm -rf '") + directory + "'").c_str());
    return faults == 0 && inconsistent == 0 ? 0 : 1;
}
