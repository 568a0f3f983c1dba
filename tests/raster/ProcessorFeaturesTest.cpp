// Processor feature flags against the compiler's own CPU detection.
#include "raster/ProcessorFeatures.h"

#include <gtest/gtest.h>

#include "tests/raster/ScanlineCompiler.h"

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
    {
        const RoutinesSetting unset(nullptr);
        EXPECT_EQ(wideRoutinesChosen(), avx2Available);
    }
    {
        const RoutinesSetting other("wide");  // anything but "narrow" leaves the choice to the processor
        EXPECT_EQ(wideRoutinesChosen(), avx2Available);
    }
    const RoutinesSetting narrow("narrow");
    EXPECT_FALSE(wideRoutinesChosen());
}
