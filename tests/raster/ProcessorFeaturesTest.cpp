// Processor feature flags against the compiler's own CPU detection.
#include "raster/ProcessorFeatures.h"

#include <gtest/gtest.h>

TEST(ProcessorFeaturesTest, FlagsMatchTheProcessor)
{
    detectProcessorFeatures();
    __builtin_cpu_init();
    EXPECT_TRUE(cpuidAvailable);  // every processor this program runs on has CPUID
    EXPECT_EQ(mmxAvailable, __builtin_cpu_supports("mmx") != 0);
    EXPECT_EQ(sseAvailable, __builtin_cpu_supports("sse") != 0);
}

TEST(ProcessorFeaturesTest, DetectionIsRepeatable)
{
    detectProcessorFeatures();
    const bool cpuid = cpuidAvailable, mmx = mmxAvailable, sse = sseAvailable;
    detectProcessorFeatures();
    EXPECT_EQ(cpuidAvailable, cpuid);
    EXPECT_EQ(mmxAvailable, mmx);
    EXPECT_EQ(sseAvailable, sse);
}
