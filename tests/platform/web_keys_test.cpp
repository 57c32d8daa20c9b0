// The browser backend's keys: a KeyboardEvent's code to the virtual key the program gets.
#include <windows.h>

#include "backend/web/web_internal.h"

#include <gtest/gtest.h>

namespace
{
struct KeyCase
{
    const char* code;
    UINT vk; // 0: the browser keeps the key
};

const KeyCase kKeys[] = {
    {"KeyA", 'A'},
    {"KeyZ", 'Z'},
    {"Digit0", '0'},
    {"Digit9", '9'},
    {"F1", VK_F1},
    {"F2", VK_F2},
    {"F10", VK_F10},
    {"F12", VK_F12},
    {"Escape", VK_ESCAPE},
    {"Tab", VK_TAB},
    {"Enter", VK_RETURN},
    {"NumpadEnter", VK_RETURN},
    {"AltLeft", VK_MENU},
    {"AltRight", VK_MENU},
    {"ShiftRight", VK_SHIFT},
    {"Numpad0", VK_NUMPAD0},
    {"Numpad7", VK_NUMPAD0 + 7},
    {"NumpadDivide", VK_DIVIDE},
    {"ArrowUp", VK_UP},
    // Keys the program has no use for stay the browser's, and near-misses are not keys.
    {"F13", 0},
    {"F0", 0},
    {"F1x", 0},
    {"F123", 0},
    {"Keya", 0},
    {"KeyAB", 0},
    {"Digit10", 0},
    {"Numpad", 0},
    {"MetaLeft", 0},
    {"", 0},
};

class WebKeyTest : public ::testing::TestWithParam<KeyCase>
{
};
} // namespace

TEST_P(WebKeyTest, CodeGivesTheVirtualKey)
{
    EXPECT_EQ(WebVirtualKey(GetParam().code), GetParam().vk) << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(Codes, WebKeyTest, ::testing::ValuesIn(kKeys));

TEST(WebKeyTest, NoCodeIsNoKey)
{
    EXPECT_EQ(WebVirtualKey(NULL), 0u);
}
