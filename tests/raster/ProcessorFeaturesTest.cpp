// Processor feature flags against the compiler's own CPU detection.
#include "raster/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(ProcessorFeaturesTest, FlagsMatchTheProcessor)
{
    detectProcessorFeatures();
    __builtin_cpu_init();
    EXPECT_TRUE(cpuidAvailable);  // every processor this program runs on has CPUID
    EXPECT_EQ(mmxAvailable, __builtin_cpu_supports("mmx") != 0);
    EXPECT_EQ(sseAvailable, __builtin_cpu_supports("sse") != 0);
    // The compiler's check includes the operating system's support.
    EXPECT_EQ(avx2Available, __builtin_cpu_supports("avx2") != 0);
}

TEST(ProcessorFeaturesTest, DetectionIsRepeatable)
{
    detectProcessorFeatures();
    const bool cpuid = cpuidAvailable, mmx = mmxAvailable, sse = sseAvailable, avx2 = avx2Available;
    detectProcessorFeatures();
    EXPECT_EQ(cpuidAvailable, cpuid);
    EXPECT_EQ(mmxAvailable, mmx);
    EXPECT_EQ(sseAvailable, sse);
    EXPECT_EQ(avx2Available, avx2);
}

TEST(ProcessorFeaturesTest, NarrowSettingKeepsTheSse2Routines)
{
    detectProcessorFeatures();
    const char* previous = std::getenv("HALVENOR_ROUTINES");
    const std::string kept = previous ? previous : "";
    unsetenv("HALVENOR_ROUTINES");
    EXPECT_EQ(wideRoutinesChosen(), avx2Available);
    setenv("HALVENOR_ROUTINES", "wide", 1);  // anything but "narrow" leaves the choice to the processor
    EXPECT_EQ(wideRoutinesChosen(), avx2Available);
    setenv("HALVENOR_ROUTINES", "narrow", 1);
    EXPECT_FALSE(wideRoutinesChosen());
    if (previous)
        setenv("HALVENOR_ROUTINES", kept.c_str(), 1);
    else
        unsetenv("HALVENOR_ROUTINES");
}
