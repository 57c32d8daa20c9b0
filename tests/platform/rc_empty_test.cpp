// A program without a resource script: the lookup links and finds nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include "resource_data.h"

TEST(RcEmpty, NothingIsFoundWithoutATable)
{
    EXPECT_EQ(PlatformFindResource("MENU", PLATFORM_RT_MENU), nullptr);
    EXPECT_EQ(PlatformFindResource(MAKEINTRESOURCEA(1), PLATFORM_RT_BITMAP), nullptr);
    EXPECT_EQ(PlatformFindResource("#1", PLATFORM_RT_GROUP_ICON), nullptr);
}
