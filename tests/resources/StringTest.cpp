// Owned strings and concatenation.
#include "resources/String.h"

#include <gtest/gtest.h>

#include <cstring>

// Checks that a String owns its characters: joining, copying and assigning give new text and leave
// the operands as they were.
TEST(StringTest, ConcatenationJoinsAndLeavesOperands)
{
    const String base("Quake 3/");
    const String joined = base + "maps/";
    EXPECT_STREQ(joined.text(), "Quake 3/maps/");
    // The length leaves out the closing null: 8 + 5 = 13.
    EXPECT_EQ(joined.length(), 13);
    EXPECT_STREQ(base.text(), "Quake 3/");
    EXPECT_EQ(base.length(), 8);
    const String full = joined + String("q3dm7.bsp");
    EXPECT_STREQ(full.text(), "Quake 3/maps/q3dm7.bsp");
    EXPECT_EQ(full.length(), 22);
}

TEST(StringTest, NullAndEmptyTexts)
{
    const String none(nullptr);
    // A null source still gives readable, empty text, so callers need no null check on text().
    ASSERT_NE(none.text(), nullptr);
    EXPECT_EQ(none.length(), 0);
    EXPECT_STREQ(none.text(), "");
    const String stillEmpty = String("") + nullptr;
    EXPECT_STREQ(stillEmpty.text(), "");
    EXPECT_EQ(stillEmpty.length(), 0);
    const String copy = String("abc") + nullptr;
    EXPECT_STREQ(copy.text(), "abc");
    EXPECT_EQ(copy.length(), 3);
}

TEST(StringTest, CopiesOwnTheirText)
{
    String original("textures/base_wall");
    String copy(original);
    EXPECT_NE(copy.text(), original.text());
    String assigned;
    assigned = original;
    // Replacing the original would show through in copy or assigned if they shared its buffer.
    original = String("other");
    EXPECT_STREQ(copy.text(), "textures/base_wall");
    EXPECT_STREQ(assigned.text(), "textures/base_wall");
    EXPECT_EQ(assigned.length(), 18);
    // Self-assignment must not release the text before it is copied.
    assigned = assigned;
    EXPECT_STREQ(assigned.text(), "textures/base_wall");
}
