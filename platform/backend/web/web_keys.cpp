// web_keys.cpp: the page's keys as the program's virtual keys. A KeyboardEvent names a key by
// its place on the keyboard (its code: "KeyA", "Digit1", "F5"), as the SDL backend's scancodes
// do, so a key means the same on every keyboard layout.
#include "backend/web/web_internal.h"

#include <string.h>

namespace
{
struct KeyName
{
    const char* code;
    UINT vk;
};

// The keys as the SDL backend knows them, by their place on the keyboard.
const KeyName kKeys[] = {
    {"Escape", VK_ESCAPE},        {"Enter", VK_RETURN},
    {"NumpadEnter", VK_RETURN},   {"Tab", VK_TAB},
    {"Space", VK_SPACE},          {"Backspace", VK_BACK},
    {"ArrowLeft", VK_LEFT},       {"ArrowRight", VK_RIGHT},
    {"ArrowUp", VK_UP},           {"ArrowDown", VK_DOWN},
    {"Home", VK_HOME},            {"End", VK_END},
    {"PageUp", VK_PRIOR},         {"PageDown", VK_NEXT},
    {"Insert", VK_INSERT},        {"Delete", VK_DELETE},
    {"Pause", VK_PAUSE},          {"AltLeft", VK_MENU},
    {"AltRight", VK_MENU},        {"ControlLeft", VK_CONTROL},
    {"ControlRight", VK_CONTROL}, {"ShiftLeft", VK_SHIFT},
    {"ShiftRight", VK_SHIFT},     {"NumpadMultiply", VK_MULTIPLY},
    {"NumpadAdd", VK_ADD},        {"NumpadSubtract", VK_SUBTRACT},
    {"NumpadDecimal", VK_DECIMAL}, {"NumpadDivide", VK_DIVIDE},
};

// "F1" to "F12": the number after the F, 0 for anything else.
int FunctionKey(const char* code)
{
    if (code[0] != 'F' || code[1] < '1' || code[1] > '9')
        return 0;
    int n = code[1] - '0';
    if (code[2] >= '0' && code[2] <= '9' && code[3] == '\0')
        n = n * 10 + (code[2] - '0');
    else if (code[2] != '\0')
        return 0;
    return n <= 12 ? n : 0;
}
} // namespace

UINT WebVirtualKey(const char* code)
{
    if (!code)
        return 0;
    if (strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' && code[4] == '\0')
        return (UINT)code[3];
    if (strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && code[6] == '\0')
        return (UINT)code[5];
    if (strncmp(code, "Numpad", 6) == 0 && code[6] >= '0' && code[6] <= '9' && code[7] == '\0')
        return VK_NUMPAD0 + (UINT)(code[6] - '0');
    if (int f = FunctionKey(code))
        return VK_F1 + (UINT)(f - 1);
    for (const KeyName& k : kKeys)
        if (strcmp(code, k.code) == 0)
            return k.vk;
    return 0;
}
