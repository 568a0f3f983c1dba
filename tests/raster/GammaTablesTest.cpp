// Gamma encoding and gamma-correct average tables.
#include "raster/GammaTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// Checks two byte tables: gammaTable, which encodes 256 values, and gammaAverageTable, which holds
// one average for each ordered pair of bytes. SetUp fills both before a test runs and also
// restores gammaValue, so the test that changes it leaves nothing behind for the next. average(i,
// j) reads the flat table at row i, column j, so both operands must lie in 0 .. 255.
class GammaTablesTest : public ::testing::Test {
protected:
    void SetUp() override { initialiseGammaTables(); }
    static int average(int i, int j) { return gammaAverageTable[i * 256 + j]; }
};

TEST_F(GammaTablesTest, KnownEntries)
{
    EXPECT_FLOAT_EQ(gammaValue, 2.2f);
    // Entries are truncated, not rounded: for 1, 255 * (1/255)^(1/2.2) is about 20.5 and is stored
    // as 20.
    const int cases[][2] = {{0, 0}, {1, 20}, {128, 186}, {255, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(gammaTable[c[0]], c[1]) << "entry " << c[0];
}

TEST_F(GammaTablesTest, AverageCorners)
{
    EXPECT_EQ(average(0, 0), 0);
    EXPECT_EQ(average(255, 255), 255);
    // Half of full linear light encodes to 255 * 0.5^(1/2.2), about 186.08, where the plain mean
    // would be 127.
    EXPECT_EQ(average(0, 255), 186);
    EXPECT_EQ(average(255, 0), 186);
}

TEST_F(GammaTablesTest, AverageLiesBetweenItsOperandsAndAboveTheirPlainMean)
{
    for (int i = 0; i < 256; i += 5) {
        for (int j = 0; j < 256; j += 3) {
            const int lo = i < j ? i : j, hi = i < j ? j : i;
            const int a = average(i, j);
            // The allowance of one is for truncation, which can drop a value that falls just short
            // of a whole number.
            EXPECT_GE(a, lo - 1) << i << "," << j;
            EXPECT_LE(a, hi) << i << "," << j;
            // Means in linear light are brighter than means of encoded values.
            EXPECT_GE(a, (i + j) / 2 - 1) << i << "," << j;
        }
    }
}

TEST_F(GammaTablesTest, EncodingTableRisesMonotonically)
{
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(gammaTable[i], gammaTable[i - 1]) << i;
}

TEST_F(GammaTablesTest, RecomputingGivesTheSameTables)
{
    static unsigned char first[256], firstAverage[65536];
    std::memcpy(first, gammaTable, sizeof first);
    std::memcpy(firstAverage, gammaAverageTable, sizeof firstAverage);
    // A wrong gamma set here must not survive, since the initialiser sets its own value before it
    // computes.
    gammaValue = 1.0f;
    initialiseGammaTables();
    EXPECT_FLOAT_EQ(gammaValue, 2.2f);
    EXPECT_EQ(std::memcmp(first, gammaTable, sizeof first), 0);
    EXPECT_EQ(std::memcmp(firstAverage, gammaAverageTable, sizeof firstAverage), 0);
}

TEST_F(GammaTablesTest, EveryRowIsTheMeanInLinearLightOfItsOperands)
{
    // Rows are computed on several threads: each one, to the last, holds the one-thread value.
    const double gamma = 2.2f;
    const double inverse = 1.0f / 2.2f;
    auto linear = [gamma](int byte) { return std::pow(byte * double(1.0f / 255.0f), gamma); };
    int wrong = 0;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256 && wrong < 5; ++j) {
            // Only the row's operand passes through float; with truncation to follow, that
            // rounding can decide the byte.
            const double mean = (double(float(linear(i))) + linear(j)) * 0.5;
            const int expected = static_cast<unsigned char>(255.0 * std::pow(mean, inverse));
            if (average(i, j) != expected) {
                ADD_FAILURE() << i << "," << j << ": " << average(i, j) << " not " << expected;
                ++wrong;
            }
        }
}
