// shell_prefs.cpp - the application's preferences and the command-line options.
#include "shell_state.h"

#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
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

// A double quote that opens a quoted stretch: one with a closing quote after it. An unclosed
// quote is an ordinary character.
static BOOL OpensQuote(const char* text, size_t i)
{
    return text[i] == '"' && strchr(text + i + 1, '"') != NULL;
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
    BOOL quotedWhole = OpensQuote(text, start);
    BOOL quoted = FALSE;
    while (text[i] && (quoted || !IsSeparator(text[i])))
    {
        if (quoted ? text[i] == '"' : OpensQuote(text, i))
            quoted = !quoted;
        i++;
    }
    size_t end = i;
    *pos = i;
    if (quotedWhole)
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

// A leading decimal integer within [minimum, maximum]. FALSE (and *value unchanged) when there
// are no digits or the number lies outside the range, however many digits it has.
static BOOL ReadNumber(const char* text, int minimum, int maximum, int* value)
{
    char scratch[OPTION_VALUE_SIZE];
    CopyText(scratch, sizeof(scratch), text);
    const char* p = scratch;
    BOOL negative = FALSE;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (!isdigit((unsigned char)*p))
        return FALSE;
    // Digits stop counting once the magnitude passes every int: the text cannot overflow.
    long long magnitude = 0;
    const long long beyond = 0x80000001LL;
    for (; isdigit((unsigned char)*p); p++)
        if (magnitude < beyond)
            magnitude = magnitude * 10 + (*p - '0');
    if (magnitude >= beyond)
        return FALSE;
    long long number = negative ? -magnitude : magnitude;
    if (number < minimum || number > maximum)
        return FALSE;
    *value = (int)number;
    return TRUE;
}

// A window extent: a leading decimal integer of at least 0, where a larger number than a window
// can have is the largest one (the configuration check lowers it to the screen, as any size
// too large for the screen). FALSE for no digits or a negative number.
static BOOL ReadExtent(const char* text, int* value)
{
    char scratch[OPTION_VALUE_SIZE];
    CopyText(scratch, sizeof(scratch), text);
    const char* p = scratch[0] == '+' ? scratch + 1 : scratch;
    if (!isdigit((unsigned char)*p))
        return FALSE;
    int extent = 0;
    for (; isdigit((unsigned char)*p); p++)
        if (extent < MAX_WINDOW_EXTENT)
            extent = extent * 10 + (*p - '0');
    *value = extent < MAX_WINDOW_EXTENT ? extent : MAX_WINDOW_EXTENT;
    return TRUE;
}

// The value of a valued option: the key is taken to start the token.
static const char* OptionValue(const char* token, const char* key)
{
    size_t n = strlen(key);
    return strlen(token) >= n ? token + n : token + strlen(token);
}

// How CAPTURE_DIR's value was written: bare, opened with a double quote that is never closed,
// or inside a pair of quotes.
enum ValueQuotes
{
    VALUE_BARE,
    VALUE_OPENED,
    VALUE_QUOTED
};

// CAPTURE_DIR's directory: a value that starts with a double quote runs to the next quote or,
// when none follows, to the end of the token, and is taken without its quotes; any other runs
// to the end of the token (which holds a space only where it was quoted) or a quote. dst
// receives at most size - 1 characters.
static ValueQuotes QuotedValue(const char* value, char* dst, size_t size)
{
    ValueQuotes quotes = value[0] != '"'        ? VALUE_BARE
                         : OpensQuote(value, 0) ? VALUE_QUOTED
                                                : VALUE_OPENED;
    const char* start = quotes == VALUE_BARE ? value : value + 1;
    const char* end = start;
    while (*end && *end != '"')
        end++;
    size_t n = (size_t)(end - start);
    if (n > size - 1)
        n = size - 1;
    memcpy(dst, start, n);
    dst[n] = 0;
    return quotes;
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

// A window size within the shell's limits; where they cross, the lower one wins.
static DWORD Limit(DWORD value, DWORD least, DWORD most)
{
    if (value > most)
        value = most;
    if (value < least)
        value = least;
    return value;
}

// A "_Default..." preference: its value taken. FALSE for any other text (a title).
static BOOL SetNamedPreference(const char* name, DWORD_PTR value)
{
    if (strcmp(name, "_DefaultPausedMessage") == 0)
    {
        const char* text = (const char*)value;
        if (text)
        {
            size_t n = strlen(text);
            if (n > 62)
                n = 62;
            memcpy(Shell.PausedMessage, text, n);
            Shell.PausedMessage[n] = 0;
        }
        return TRUE;
    }
    if (strcmp(name, "_DefaultClearColor") == 0)
    {
        Shell.ClearColour = (DWORD)value;
        return TRUE;
    }
    if (strcmp(name, "_DefaultWindowWidth") == 0)
    {
        Shell.ClientWidth = Limit((DWORD)value, Shell.MinClientWidth, Shell.MaxClientWidth);
        Shell.WindowSizeSet = TRUE;
        return TRUE;
    }
    if (strcmp(name, "_DefaultWindowHeight") == 0)
    {
        Shell.ClientHeight = Limit((DWORD)value, Shell.MinClientHeight, Shell.MaxClientHeight);
        Shell.WindowSizeSet = TRUE;
        return TRUE;
    }
    if (strcmp(name, "_DefaultScreenWidth") == 0)
    {
        Shell.DefaultScreenWidth = (int)value;
        SearchDefaultScreenMode();
        return TRUE;
    }
    if (strcmp(name, "_DefaultScreenHeight") == 0)
    {
        Shell.DefaultScreenHeight = (int)value;
        SearchDefaultScreenMode();
        return TRUE;
    }
    if (strcmp(name, "_DefaultScreenBPP") == 0)
    {
        if (value == 16 || value == 24 || value == 32)
            Shell.DefaultScreenBitsPerPixel = (int)value;
        SearchDefaultScreenMode();
        return TRUE;
    }
    return FALSE;
}

// The preference flags and what they imply for the starting variables.
static void ApplyFlagsToVariables(void)
{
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

void ShellSetPreferences(const char* pszText, HMENU hMenu, HACCEL hAccel, HICON hIcon,
                         DWORD_PTR dwValue)
{
    if (pszText && SetNamedPreference(pszText, dwValue))
        return;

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
    ApplyFlagsToVariables();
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

// The application's copy is built from the whole command line and cut, between options, to
// its buffer only at the end, so that every shell option is removed wherever it stands.
void D3DFEStripShellOptions(const char* pszCommandLine, char* pszAppCommandLine)
{
    size_t length = strlen(pszCommandLine);
    char* work = (char*)malloc(length + 1);
    char* copy = (char*)malloc(length + 1);
    char* token = (char*)malloc(length + 1);
    char* option = (char*)malloc(length + CAPTURE_DIRECTORY_SIZE + 32);
    pszAppCommandLine[0] = 0;
    if (!work || !copy || !token || !option)
    {
        ShellDebug("Trevalon *WARNING* : No memory to read the command line.\n");
        free(work);
        free(copy);
        free(token);
        free(option);
        return;
    }
    memcpy(work, pszCommandLine, length + 1);
    memcpy(copy, pszCommandLine, length + 1);
    UpperCase(copy);

    size_t pos = 0;
    while (NextToken(work, &pos, token, length + 1))
    {
        UpperCase(token);
        for (size_t k = 0; k < sizeof(s_KeywordOptions) / sizeof(s_KeywordOptions[0]); k++)
        {
            if (strcmp(token, s_KeywordOptions[k]) == 0)
            {
                sprintf(option, "-%s", s_KeywordOptions[k]);
                D3DFERemoveOption(copy, option);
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
                ValueQuotes quotes = QuotedValue(value, directory, sizeof(directory));
                if (quotes == VALUE_QUOTED)
                    sprintf(option, "-CAPTURE_DIR=%c%s%c", '"', directory, '"');
                else if (quotes == VALUE_OPENED)
                    sprintf(option, "-CAPTURE_DIR=%c%s", '"', directory);
                else
                    sprintf(option, "-CAPTURE_DIR=%s", directory);
            }
            else
                sprintf(option, "-%s%s", key, value);
            D3DFERemoveOption(copy, option);
        }
    }

    CopyCommandLine(pszAppCommandLine, APP_COMMAND_LINE_SIZE, copy);
    if (strlen(copy) >= APP_COMMAND_LINE_SIZE)
        ShellDebug("Trevalon *WARNING* : The application's options are %u characters long; it "
                   "receives the first %u.\n",
                   (unsigned)strlen(copy), (unsigned)strlen(pszAppCommandLine));
    free(work);
    free(copy);
    free(token);
    free(option);
}

// Every option of the command line is applied, however long the line.
void D3DFEProcessCommandLine(const char* pszCommandLine)
{
    size_t length = strlen(pszCommandLine);
    char* original = (char*)malloc(length + 1);
    char* token = (char*)malloc(length + 1);
    if (!original || !token)
    {
        ShellDebug("Trevalon *WARNING* : No memory to read the command line.\n");
        free(original);
        free(token);
        return;
    }
    size_t pos = 0;
    while (NextToken(pszCommandLine, &pos, original, length + 1))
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
        // BUFFER=n also overrides the buffering the application's preferences ask for.
        if (strstr(token, "BUFFER=") && ReadNumber(OptionValue(token, "BUFFER="), 1, 3, &n))
        {
            Shell.BufferingMode = n;
            Shell.PreferenceFlags &=
                ~(DWORD)(PREF_FORCE_SINGLE_BUFFER | PREF_FORCE_DOUBLE_BUFFER |
                         PREF_FORCE_TRIPLE_BUFFER | PREF_NO_SINGLE_BUFFER | PREF_NO_TRIPLE_BUFFER |
                         PREF_SINGLE_BUFFER | PREF_TRIPLE_BUFFER);
        }
        if (strstr(token, "DEPTH=") && ReadNumber(OptionValue(token, "DEPTH="), 16, 32, &n) &&
            (n == 16 || n == 24 || n == 32))
            Shell.RequestedDepthBits = n;
        if (strstr(token, "STENCIL=") && ReadNumber(OptionValue(token, "STENCIL="), 1, 8, &n) &&
            (n == 1 || n == 2 || n == 4 || n == 8))
            Shell.RequestedStencilBits = n;
        if (strstr(token, "BPP=") && ReadNumber(OptionValue(token, "BPP="), INT_MIN, INT_MAX, &n))
            Shell.CommandLineBitsPerPixel = (n == 16 || n == 24 || n == 32) ? n : 0;
        if (strstr(token, "WIDTH=") && ReadExtent(OptionValue(token, "WIDTH="), &n))
            Shell.CommandLineWidth = n;
        if (strstr(token, "HEIGHT=") && ReadExtent(OptionValue(token, "HEIGHT="), &n))
            Shell.CommandLineHeight = n;
        if (strstr(token, "CAPTURE=") &&
            ReadNumber(OptionValue(token, "CAPTURE="), -1, INT_MAX, &n))
            Shell.CaptureFrame = n;
        if (strstr(token, "CAPTURE_DIR="))
        {
            // The directory keeps the spelling it was typed with: names are case-sensitive. An
            // empty one is the current directory.
            char directory[CAPTURE_DIRECTORY_SIZE - 1];
            QuotedValue(OptionValue(original, "CAPTURE_DIR="), directory, sizeof(directory));
            snprintf(Shell.CaptureDirectory, sizeof(Shell.CaptureDirectory),
                     directory[0] ? "%s/" : "%s", directory);
        }
        if (strstr(token, "AUTOKILL_TIME=") &&
            ReadNumber(OptionValue(token, "AUTOKILL_TIME="), 0, INT_MAX, &n))
        {
            Shell.AutoKillEnabled = TRUE;
            Shell.AutoKillFrames = n;
        }
        if (strstr(token, "SETTING=") &&
            ReadNumber(OptionValue(token, "SETTING="), INT_MIN, INT_MAX, &n))
            Shell.SettingNumber = n;
    }
    free(original);
    free(token);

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
