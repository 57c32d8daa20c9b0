// shell_prefs.cpp - the application's preferences and the command-line options.
#include "shell_state.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

// ---------------------------------------------------------------------------------------------
// Text helpers: every copy is cut to its buffer.
// ---------------------------------------------------------------------------------------------
static void CopyText(char* dst, size_t size, const char* src)
{
    size_t n = strlen(src);
    if (n > size - 1)
        n = size - 1;
    memcpy(dst, src, n);
    dst[n] = 0;
}

static BOOL IsSeparator(char c)
{
    return c == ' ' || c == '-';
}

// Copies a command line into a buffer. Text that does not fit is cut at the last separator
// that fits, so that no option arrives cut in the middle of its name or value.
static void CopyCommandLine(char* dst, size_t size, const char* src)
{
    size_t n = strlen(src);
    if (n <= size - 1)
    {
        memcpy(dst, src, n + 1);
        return;
    }
    n = size - 1;
    if (!IsSeparator(src[n]))
        while (n > 0 && !IsSeparator(src[n - 1]))
            n--;
    while (n > 0 && IsSeparator(src[n - 1]))
        n--;
    memcpy(dst, src, n);
    dst[n] = 0;
}

static void UpperCase(char* text)
{
    for (; *text; text++)
        *text = (char)toupper((unsigned char)*text);
}

// The next token of text at *pos: separators (space and '-') are skipped and end a token,
// except inside double quotes, which let a value hold spaces and '-'. A token that is quoted
// as a whole ("-CAPTURE_DIR=/my dir", as a command shell passes an argument with spaces) is
// taken without its quotes and leading separators. Writes the token into token (cut to
// size) and returns FALSE when there is none left.
static BOOL NextToken(const char* text, size_t* pos, char* token, size_t size)
{
    size_t i = *pos;
    while (text[i] && IsSeparator(text[i]))
        i++;
    if (!text[i])
    {
        *pos = i;
        return FALSE;
    }
    size_t start = i;
    BOOL quoted = FALSE;
    while (text[i] && (quoted || !IsSeparator(text[i])))
    {
        if (text[i] == '"')
            quoted = !quoted;
        i++;
    }
    size_t end = i;
    *pos = i;
    if (text[start] == '"')
    {
        start++;
        if (end > start && text[end - 1] == '"')
            end--;
        while (start < end && IsSeparator(text[start]))
            start++;
    }
    size_t n = end - start;
    if (n > size - 1)
        n = size - 1;
    memcpy(token, text + start, n);
    token[n] = 0;
    return TRUE;
}

// A leading decimal integer. FALSE (and *value unchanged) when there are no digits.
static BOOL ReadNumber(const char* text, int* value)
{
    char scratch[OPTION_VALUE_SIZE];
    CopyText(scratch, sizeof(scratch), text);
    const char* p = scratch;
    BOOL negative = FALSE;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!isdigit((unsigned char)*p))
        return FALSE;
    long long number = 0;
    while (isdigit((unsigned char)*p))
    {
        number = number * 10 + (*p++ - '0');
        if (number > 0x7FFFFFFF)
            number = 0x7FFFFFFF;
    }
    *value = (int)(negative ? -number : number);
    return TRUE;
}

// The value of a valued option: the key is taken to start the token.
static const char* OptionValue(const char* token, const char* key)
{
    size_t n = strlen(key);
    return strlen(token) >= n ? token + n : token + strlen(token);
}

// CAPTURE_DIR's directory: a value that starts with a double quote runs to the next quote;
// any other to the end of the token (which holds a space only where it was quoted) or a
// quote. dst receives at most size - 1 characters.
static BOOL QuotedValue(const char* value, char* dst, size_t size)
{
    BOOL quoted = value[0] == '"';
    const char* start = quoted ? value + 1 : value;
    const char* end = start;
    while (*end && *end != '"')
        end++;
    size_t n = (size_t)(end - start);
    if (n > size - 1)
        n = size - 1;
    memcpy(dst, start, n);
    dst[n] = 0;
    return quoted;
}

// ---------------------------------------------------------------------------------------------
// ShellSetPreferences
// ---------------------------------------------------------------------------------------------
static void SearchDefaultScreenMode(void)
{
    if (Shell.DefaultScreenWidth == 0 || Shell.DefaultScreenHeight == 0)
        return;
    DWORD bpp = Shell.DefaultScreenBitsPerPixel ? (DWORD)Shell.DefaultScreenBitsPerPixel
                                                : Shell.DesktopBitsPerPixel;
    int mode = FindDisplayMode(Shell.CurrentDriver, (DWORD)Shell.DefaultScreenWidth,
                               (DWORD)Shell.DefaultScreenHeight, bpp);
    if (mode != -1)
        Shell.CurrentMode = mode;
}

void ShellSetPreferences(const char* pszText, HMENU hMenu, HACCEL hAccel, HICON hIcon,
                         DWORD_PTR dwValue)
{
    if (pszText)
    {
        if (strcmp(pszText, "_DefaultPausedMessage") == 0)
        {
            const char* text = (const char*)dwValue;
            if (text)
            {
                size_t n = strlen(text);
                if (n > 62)
                    n = 62;
                memcpy(Shell.PausedMessage, text, n);
                Shell.PausedMessage[n] = 0;
            }
            return;
        }
        if (strcmp(pszText, "_DefaultClearColor") == 0)
        {
            Shell.ClearColour = (DWORD)dwValue;
            return;
        }
        if (strcmp(pszText, "_DefaultWindowWidth") == 0)
        {
            DWORD width = (DWORD)dwValue;
            if (width > Shell.MaxClientWidth)
                width = Shell.MaxClientWidth;
            if (width < Shell.MinClientWidth)
                width = Shell.MinClientWidth;
            Shell.ClientWidth = width;
            Shell.WindowSizeSet = TRUE;
            return;
        }
        if (strcmp(pszText, "_DefaultWindowHeight") == 0)
        {
            DWORD height = (DWORD)dwValue;
            if (height > Shell.MaxClientHeight)
                height = Shell.MaxClientHeight;
            if (height < Shell.MinClientHeight)
                height = Shell.MinClientHeight;
            Shell.ClientHeight = height;
            Shell.WindowSizeSet = TRUE;
            return;
        }
        if (strcmp(pszText, "_DefaultScreenWidth") == 0)
        {
            Shell.DefaultScreenWidth = (int)dwValue;
            SearchDefaultScreenMode();
            return;
        }
        if (strcmp(pszText, "_DefaultScreenHeight") == 0)
        {
            Shell.DefaultScreenHeight = (int)dwValue;
            SearchDefaultScreenMode();
            return;
        }
        if (strcmp(pszText, "_DefaultScreenBPP") == 0)
        {
            if (dwValue == 16 || dwValue == 24 || dwValue == 32)
                Shell.DefaultScreenBitsPerPixel = (int)dwValue;
            SearchDefaultScreenMode();
            return;
        }
    }

    // A title call.
    if (pszText)
        CopyText(Shell.Caption, sizeof(Shell.Caption), pszText);
    if (hMenu)
        Shell.ApplicationMenu = hMenu;
    if (hAccel)
    {
        Shell.ApplicationAccelerators = hAccel;
        Shell.Accelerators = hAccel;
    }
    if (hIcon)
        Shell.Icon = hIcon;

    Shell.PreferenceFlags |= (DWORD)dwValue;
    DWORD& flags = Shell.PreferenceFlags;

    if (flags & PREF_SECONDARY_DEVICE)
        flags |= PREF_FULL_SCREEN;

    if (flags & PREF_ZBUFFER)
        Shell.ZBufferEnabled = TRUE;
    if (flags & PREF_CLEAR)
        Shell.ClearEnabled = TRUE;
    if (flags & PREF_FULL_SCREEN)
        Shell.FullScreen = TRUE;
    if (flags & PREF_FULL_SCREEN_ONLY)
        Shell.FullScreen = TRUE;
    if (flags & PREF_FORCE_CLEAR)
        Shell.ClearEnabled = TRUE;
    if (flags & PREF_FORCE_NO_CLEAR)
        Shell.ClearEnabled = FALSE;

    if ((flags & PREF_PRIMARY_ONLY) && (flags & PREF_SECONDARY_ONLY))
        flags &= ~(DWORD)(PREF_PRIMARY_ONLY | PREF_SECONDARY_ONLY);
    if (flags & PREF_SECONDARY_ONLY)
    {
        Shell.FullScreen = TRUE;
        flags |= PREF_FULL_SCREEN_ONLY;
    }

    if (flags & PREF_SMALL_WINDOW)
    {
        if (flags & (PREF_FULL_SCREEN | PREF_FULL_SCREEN_ONLY))
            flags &= ~(DWORD)PREF_SMALL_WINDOW;
        else
        {
            Shell.ClientWidth = 320;
            Shell.ClientHeight = 240;
            Shell.WindowSizeSet = TRUE;
        }
    }

    if (flags & PREF_NO_ZBUFFER_CLEAR)
        Shell.NoZBufferClear = TRUE;

    if (flags & PREF_NO_TNL_DEVICE)
    {
        Shell.CurrentDevice = FindDeviceIndex(Shell.CurrentDriver, &IID_IDirect3DHALDevice);
        if (Shell.CurrentDevice < 0)
            Shell.CurrentDevice = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------------------------
void D3DFERemoveOption(char* pszText, const char* pszOption)
{
    if (!pszOption[0])
        return;
    // Only a whole occurrence counts: "-AUTOKILL" must not match the start of
    // "-AUTOKILL_TIME=100".
    size_t length = strlen(pszOption);
    char* found = strstr(pszText, pszOption);
    while (found && found[length] && !IsSeparator(found[length]) && found[length] != '"')
        found = strstr(found + 1, pszOption);
    if (!found)
        return;
    char* after = found + length;
    if (found > pszText && found[-1] == '"' && *after == '"')
    {
        found--; // an option quoted as a whole goes with its quotes
        after++;
    }
    if (*after)
        after++; // the separator that followed the option
    memmove(found, after, strlen(after) + 1);
}

static const char* const s_KeywordOptions[] = {"AUTOKILL",      "FULLSCREEN", "SECONDARY",
                                               "NOMEMORYCHECK", "RGBDEVICE",  "REFDEVICE"};
// Valued options that are taken out of the application's copy, in this order.
static const char* const s_StrippedKeys[] = {
    "WIDTH=", "HEIGHT=", "BPP=", "CAPTURE=", "CAPTURE_DIR=", "AUTOKILL_TIME=", "SETTING="};

void D3DFEStripShellOptions(const char* pszCommandLine, char* pszAppCommandLine)
{
    char work[WORK_COMMAND_LINE_SIZE];
    CopyCommandLine(work, sizeof(work), pszCommandLine);
    CopyCommandLine(pszAppCommandLine, APP_COMMAND_LINE_SIZE, pszCommandLine);
    UpperCase(pszAppCommandLine);

    char token[WORK_COMMAND_LINE_SIZE];
    char option[WORK_COMMAND_LINE_SIZE + 16];
    size_t pos = 0;
    while (NextToken(work, &pos, token, sizeof(token)))
    {
        UpperCase(token);
        for (size_t k = 0; k < sizeof(s_KeywordOptions) / sizeof(s_KeywordOptions[0]); k++)
        {
            if (strcmp(token, s_KeywordOptions[k]) == 0)
            {
                snprintf(option, sizeof(option), "-%s", s_KeywordOptions[k]);
                D3DFERemoveOption(pszAppCommandLine, option);
            }
        }
        for (size_t k = 0; k < sizeof(s_StrippedKeys) / sizeof(s_StrippedKeys[0]); k++)
        {
            const char* key = s_StrippedKeys[k];
            if (!strstr(token, key))
                continue;
            const char* value = OptionValue(token, key);
            if (strcmp(key, "CAPTURE_DIR=") == 0)
            {
                char directory[CAPTURE_DIRECTORY_SIZE];
                if (QuotedValue(value, directory, sizeof(directory)))
                    snprintf(option, sizeof(option), "-CAPTURE_DIR=%c%s%c", '"', directory, '"');
                else
                    snprintf(option, sizeof(option), "-CAPTURE_DIR=%s", directory);
            }
            else
                snprintf(option, sizeof(option), "-%s%s", key, value);
            D3DFERemoveOption(pszAppCommandLine, option);
        }
    }
}

void D3DFEProcessCommandLine(const char* pszCommandLine)
{
    char work[APP_COMMAND_LINE_SIZE];
    CopyCommandLine(work, sizeof(work), pszCommandLine);

    char original[APP_COMMAND_LINE_SIZE];
    char token[APP_COMMAND_LINE_SIZE];
    size_t pos = 0;
    while (NextToken(work, &pos, original, sizeof(original)))
    {
        strcpy(token, original);
        UpperCase(token);
        int n;

        if (strcmp(token, "AUTOKILL") == 0)
            Shell.AutoKillEnabled = TRUE;
        if (strcmp(token, "FULLSCREEN") == 0)
            Shell.PreferenceFlags |= PREF_FULL_SCREEN;
        if (strcmp(token, "SECONDARY") == 0)
            Shell.PreferenceFlags |= PREF_SECONDARY_DEVICE;
        if (strcmp(token, "NOMEMORYCHECK") == 0)
            Shell.PreferenceFlags |= PREF_NO_MEMORY_CHECK;
        if (strcmp(token, "RGBDEVICE") == 0)
        {
            Shell.PreferenceFlags |= PREF_RGB_DEVICE;
            Shell.PreferenceFlags &= ~(DWORD)PREF_REF_DEVICE;
        }
        if (strcmp(token, "REFDEVICE") == 0)
            Shell.PreferenceFlags |= PREF_REF_DEVICE;
        if (strstr(token, "BUFFER=") && ReadNumber(OptionValue(token, "BUFFER="), &n) && n >= 1 &&
            n <= 3)
        {
            Shell.BufferingMode = n;
            Shell.PreferenceFlags &=
                ~(DWORD)(PREF_FORCE_SINGLE_BUFFER | PREF_FORCE_DOUBLE_BUFFER |
                         PREF_FORCE_TRIPLE_BUFFER | PREF_NO_SINGLE_BUFFER | PREF_NO_TRIPLE_BUFFER);
        }
        if (strstr(token, "DEPTH=") && ReadNumber(OptionValue(token, "DEPTH="), &n) &&
            (n == 16 || n == 24 || n == 32))
            Shell.RequestedDepthBits = n;
        if (strstr(token, "STENCIL=") && ReadNumber(OptionValue(token, "STENCIL="), &n) &&
            (n == 1 || n == 2 || n == 4 || n == 8))
            Shell.RequestedStencilBits = n;
        if (strstr(token, "BPP=") && ReadNumber(OptionValue(token, "BPP="), &n))
            Shell.CommandLineBitsPerPixel = (n == 16 || n == 24 || n == 32) ? n : 0;
        if (strstr(token, "WIDTH=") && ReadNumber(OptionValue(token, "WIDTH="), &n))
            Shell.CommandLineWidth = n;
        if (strstr(token, "HEIGHT=") && ReadNumber(OptionValue(token, "HEIGHT="), &n))
            Shell.CommandLineHeight = n;
        if (strstr(token, "CAPTURE=") && ReadNumber(OptionValue(token, "CAPTURE="), &n))
            Shell.CaptureFrame = n;
        if (strstr(token, "CAPTURE_DIR="))
        {
            // The directory keeps the spelling it was typed with: names are case-sensitive.
            char directory[CAPTURE_DIRECTORY_SIZE - 1];
            QuotedValue(OptionValue(original, "CAPTURE_DIR="), directory, sizeof(directory));
            snprintf(Shell.CaptureDirectory, sizeof(Shell.CaptureDirectory), "%s/", directory);
        }
        if (strstr(token, "AUTOKILL_TIME=") && ReadNumber(OptionValue(token, "AUTOKILL_TIME="), &n))
        {
            Shell.AutoKillEnabled = TRUE;
            Shell.AutoKillFrames = n;
        }
        if (strstr(token, "SETTING=") && ReadNumber(OptionValue(token, "SETTING="), &n))
            Shell.SettingNumber = n;
    }

    if ((Shell.PreferenceFlags & (PREF_FULL_SCREEN | PREF_FULL_SCREEN_ONLY)) &&
        Shell.CommandLineWidth && Shell.CommandLineHeight)
    {
        DWORD bpp = Shell.CommandLineBitsPerPixel ? (DWORD)Shell.CommandLineBitsPerPixel : 16;
        int mode = FindDisplayMode(Shell.CurrentDriver, (DWORD)Shell.CommandLineWidth,
                                   (DWORD)Shell.CommandLineHeight, bpp);
        if (mode != -1)
            Shell.CurrentMode = mode;
    }
    else
    {
        if (Shell.CommandLineWidth)
            Shell.ClientWidth = (DWORD)Shell.CommandLineWidth;
        if (Shell.CommandLineHeight)
            Shell.ClientHeight = (DWORD)Shell.CommandLineHeight;
        Shell.WindowSizeSet = TRUE;
    }
}
