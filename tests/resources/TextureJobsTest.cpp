// Textures built by worker jobs: each handed-out texture receives its own job's result, finish
// waits for one, failures come back on the loading thread, and jobs dropped unfinished touch
// no texture.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "resources/Texture.h"
#include "resources/TextureJobs.h"

namespace {

// A 2 x 2 texture whose pixels are all the value.
std::unique_ptr<Texture> filled(std::uint32_t value)
{
    Bitmap bitmap(32, 2, 2);
    for (int i = 0; i < 4; ++i)
        bitmap.pixels()[i] = value;
    auto texture = std::make_unique<Texture>();
    texture->adopt(bitmap);
    return texture;
}

TEST(TextureJobsTest, EveryTextureReceivesItsOwnJobsResult)
{
    for (int threads : {1, 4}) {
        TextureJobs jobs(threads);
        EXPECT_EQ(TextureJobs::current(), &jobs);
        std::vector<std::unique_ptr<Texture>> textures;
        for (std::uint32_t i = 0; i < 40; ++i)
            textures.push_back(jobs.build([i] { return filled(0xFF000000u | i); }));
        jobs.finish(*textures[27]);  // possibly before the workers reach it
        EXPECT_EQ(textures[27]->pixels()[3], 0xFF000000u | 27) << threads << " threads";
        jobs.finishAll();
        for (std::uint32_t i = 0; i < 40; ++i) {
            ASSERT_EQ(textures[i]->width(), 2) << i << ", " << threads << " threads";
            EXPECT_EQ(textures[i]->pixels()[0], 0xFF000000u | i) << threads << " threads";
            EXPECT_EQ(textures[i]->slotPixels[0], textures[i]->pixels()) << "the slots come along";
        }
    }
    EXPECT_EQ(TextureJobs::current(), nullptr);
}

TEST(TextureJobsTest, AFailedJobRethrowsOnTheLoadingThread)
{
    TextureJobs jobs(3);
    std::unique_ptr<Texture> good = jobs.build([] { return filled(1); });
    std::unique_ptr<Texture> bad = jobs.build([]() -> std::unique_ptr<Texture> { throw 7; });
    EXPECT_THROW(jobs.finish(*bad), int);
    jobs.finish(*good);
    EXPECT_EQ(good->pixels()[0], 1u);
}

TEST(TextureJobsTest, JobsEndedWithoutFinishLeaveTheirTexturesAsHandedOut)
{
    std::vector<std::unique_ptr<Texture>> textures;
    {
        // As when an error unwinds the load: the jobs end, the textures stay untouched.
        TextureJobs jobs(2);
        for (std::uint32_t i = 0; i < 8; ++i)
            textures.push_back(jobs.build([i] { return filled(i); }));
    }
    for (const std::unique_ptr<Texture>& texture : textures) {
        ASSERT_EQ(texture->width(), 1);
        EXPECT_EQ(texture->pixels()[0], 0xFFFF00FFu);
    }
}

}  // namespace
