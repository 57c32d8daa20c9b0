// script.cpp: scripted input (PLATFORM_SCRIPT=path), so whole runs are reproducible without a
// display. Read once, when the display backend is first used (before the program asks its
// first question); events become due by GetTickCount (so with the virtual clock, by presented
// frames).
//
// The language: one event per line; blank lines and text after '#' are ignored.
//
//     <time> <event> [arguments]
//     answer <ok|cancel|yes|no|abort|retry|ignore|number>
//
// <time> is milliseconds since the script was loaded, or +<ms> after the previous event's
// time. Events:
//
//     key <name>[+alt][+ctrl][+shift]  a key pressed and released with those modifiers held:
//                                      F1..F12, ESCAPE, RETURN, TAB, SPACE, LEFT, RIGHT, UP,
//                                      DOWN, MENU (Alt alone), a letter or digit, or 0xNN
//     command <id>                     a menu item with this identifier chosen
//                                      (WM_ENTERMENULOOP, WM_EXITMENULOOP, WM_COMMAND)
//     menu <title>/<item>[/<item>]     a menu item chosen by its texts ('&' and the text
//                                      after a tab are not compared; case is ignored)
//     resize <width> <height>          the bottom-right corner dragged until the window is
//                                      that size: WM_SIZING with the proposed rectangle, WM_SIZE
//     move <x> <y>                     the caption dragged: WM_MOVING, then WM_MOVE
//     deactivate | activate            another application takes the focus / gives it back
//     minimize | restore               the minimise button / the task bar button
//     display <width> <height> <bpp>   the desktop changes (WM_DISPLAYCHANGE)
//     close                            the close button (WM_SYSCOMMAND SC_CLOSE)
//     screensave | monitorpower        the system asks (WM_SYSCOMMAND)
//     counts                           a line on the debug output with how many windows,
//                                      menus, GDI objects, surfaces, ... the layer holds
//
// "answer" lines are not timed: they queue, in order, the answers of the next message boxes
// (as PlatformExtQueueMessageBoxAnswer). An unreadable line is reported on the debug output
// with its number and skipped.
#include <windows.h>
#include <platform_ext.h>

#include "backend/backend_internal.h"
#include "kernel/kernel_internal.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
enum EventKind
{
    EV_KEY,
    EV_COMMAND,
    EV_MENU,
    EV_RESIZE,
    EV_MOVE,
    EV_DEACTIVATE,
    EV_ACTIVATE,
    EV_MINIMIZE,
    EV_RESTORE,
    EV_DISPLAY,
    EV_CLOSE,
    EV_SCREENSAVE,
    EV_MONITORPOWER,
    EV_COUNTS
};

struct Event
{
    DWORD time;
    EventKind kind;
    UINT vk;
    BOOL alt, ctrl, shift;
    long a, b, c;
    std::string text;
};

std::vector<Event> s_events;
size_t s_next;
bool s_loaded;
DWORD s_start;

void Complain(const char* path, int line, const char* what)
{
    char text[400];
    snprintf(text, sizeof text, "Platform : %.200s line %d: %s\n", path, line, what);
    PlatformError(text);
}

struct KeyName
{
    const char* name;
    UINT vk;
};

const KeyName kKeys[] = {
    {"ESCAPE", VK_ESCAPE}, {"ESC", VK_ESCAPE},    {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN},
    {"TAB", VK_TAB},       {"SPACE", VK_SPACE},   {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT},
    {"UP", VK_UP},         {"DOWN", VK_DOWN},     {"MENU", VK_MENU},     {"ALT", VK_MENU},
    {"BACK", VK_BACK},     {"HOME", VK_HOME},     {"END", VK_END},       {"PRIOR", VK_PRIOR},
    {"NEXT", VK_NEXT},     {"INSERT", VK_INSERT}, {"DELETE", VK_DELETE}, {"PAUSE", VK_PAUSE},
};

BOOL ParseKey(const char* name, UINT* vk)
{
    if ((name[0] == 'F' || name[0] == 'f') && isdigit((unsigned char)name[1]))
    {
        size_t digits = strspn(name + 1, "0123456789");
        int n = digits <= 2 && !name[1 + digits] ? atoi(name + 1) : 0;
        if (n >= 1 && n <= 12)
        {
            *vk = VK_F1 + n - 1;
            return TRUE;
        }
        return FALSE;
    }
    if (name[0] == '0' && (name[1] == 'x' || name[1] == 'X'))
    {
        char* end;
        unsigned long v = strtoul(name + 2, &end, 16);
        if (*end || v == 0 || v > 0xFE)
            return FALSE;
        *vk = (UINT)v;
        return TRUE;
    }
    if (name[0] && !name[1] && isalnum((unsigned char)name[0]))
    {
        *vk = (UINT)toupper((unsigned char)name[0]);
        return TRUE;
    }
    for (const KeyName& k : kKeys)
        if (strcasecmp(k.name, name) == 0)
        {
            *vk = k.vk;
            return TRUE;
        }
    return FALSE;
}

int ParseAnswer(const char* word)
{
    static const struct
    {
        const char* name;
        int id;
    } names[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"yes", IDYES},      {"no", IDNO},
                 {"abort", IDABORT}, {"retry", IDRETRY},   {"ignore", IDIGNORE}};
    for (auto& n : names)
        if (strcasecmp(n.name, word) == 0)
            return n.id;
    char* end;
    long v = strtol(word, &end, 10);
    return (*end == '\0' && v >= 1 && v <= 7) ? (int)v : 0;
}

// Splits a line into blank-separated words (the rest of the line kept for "menu").
std::vector<std::string> Words(const char* s)
{
    std::vector<std::string> out;
    while (*s)
    {
        while (*s == ' ' || *s == '\t')
            s++;
        if (!*s)
            break;
        const char* b = s;
        while (*s && *s != ' ' && *s != '\t')
            s++;
        out.emplace_back(b, s - b);
    }
    return out;
}

// A whole number word of the line.
bool NumberAt(const std::vector<std::string>& w, size_t i, long* out)
{
    char* end;
    long v = strtol(w[i].c_str(), &end, 10);
    if (*end)
        return false;
    *out = v;
    return true;
}

// The event's time: milliseconds, or +milliseconds after the line before. NULL, or what is
// wrong with it.
const char* ParseTime(const char* t, DWORD lastTime, DWORD* time)
{
    bool relative = t[0] == '+';
    char* end;
    unsigned long ms = strtoul(relative ? t + 1 : t, &end, 10);
    if (*end || !isdigit((unsigned char)(relative ? t[1] : t[0])) || ms > 0x7FFFFFFF)
        return "the time must be milliseconds or +milliseconds";
    if (relative && ms > 0x7FFFFFFFul - lastTime)
        return "the time lies beyond 2147483647 milliseconds";
    *time = relative ? lastTime + (DWORD)ms : (DWORD)ms;
    return NULL;
}

// "key NAME[+alt][+ctrl][+shift]". NULL, or what is wrong with it.
const char* ParseKeyEvent(const std::string& keyText, Event* e)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= keyText.size(); i++)
        if (i == keyText.size() || (keyText[i] == '+' && i > start))
        {
            parts.push_back(keyText.substr(start, i - start));
            start = i + 1;
        }
    e->kind = EV_KEY;
    if (parts.empty() || !ParseKey(parts[0].c_str(), &e->vk))
        return "unknown key name";
    for (size_t i = 1; i < parts.size(); i++)
    {
        const char* m = parts[i].c_str();
        if (strcasecmp(m, "alt") == 0)
            e->alt = TRUE;
        else if (strcasecmp(m, "ctrl") == 0)
            e->ctrl = TRUE;
        else if (strcasecmp(m, "shift") == 0)
            e->shift = TRUE;
        else
            return "modifiers are alt, ctrl and shift";
    }
    return NULL;
}

// The event of a line's verb (w[1]) and its arguments (w[2] on; "menu" takes the rest of the
// line). NULL, or what is wrong with it.
const char* ParseEvent(const char* line, const std::vector<std::string>& w, Event* e)
{
    static const struct
    {
        const char* name;
        EventKind kind;
    } simple[] = {
        {"deactivate", EV_DEACTIVATE},     {"activate", EV_ACTIVATE}, {"minimize", EV_MINIMIZE},
        {"restore", EV_RESTORE},           {"close", EV_CLOSE},       {"screensave", EV_SCREENSAVE},
        {"monitorpower", EV_MONITORPOWER}, {"counts", EV_COUNTS}};
    const char* verb = w[1].c_str();
    size_t argc = w.size() - 2;
    for (auto& s : simple)
        if (strcasecmp(verb, s.name) == 0)
        {
            e->kind = s.kind;
            return argc != 0 ? "this event takes no arguments" : NULL;
        }
    if (strcasecmp(verb, "key") == 0)
        return argc != 1 ? "key needs one key name" : ParseKeyEvent(w[2], e);
    if (strcasecmp(verb, "command") == 0)
    {
        e->kind = EV_COMMAND;
        if (argc != 1 || !NumberAt(w, 2, &e->a) || e->a < 0 || e->a > 0xFFFF)
            return "command needs an identifier from 0 to 65535";
        return NULL;
    }
    if (strcasecmp(verb, "menu") == 0)
    {
        e->kind = EV_MENU;
        const char* rest = strstr(line, verb) + strlen(verb);
        while (*rest == ' ' || *rest == '\t')
            rest++;
        if (!*rest || !strchr(rest, '/'))
            return "menu needs <title>/<item>";
        e->text = rest;
        return NULL;
    }
    if (strcasecmp(verb, "resize") == 0 || strcasecmp(verb, "move") == 0)
    {
        e->kind = strcasecmp(verb, "resize") == 0 ? EV_RESIZE : EV_MOVE;
        if (argc != 2 || !NumberAt(w, 2, &e->a) || !NumberAt(w, 3, &e->b) || e->a < -16384 ||
            e->a > 16384 || e->b < -16384 || e->b > 16384 ||
            (e->kind == EV_RESIZE && (e->a < 0 || e->b < 0)))
            return "resize and move need two numbers";
        return NULL;
    }
    if (strcasecmp(verb, "display") == 0)
    {
        e->kind = EV_DISPLAY;
        if (argc != 3 || !NumberAt(w, 2, &e->a) || !NumberAt(w, 3, &e->b) ||
            !NumberAt(w, 4, &e->c) || e->a < 320 || e->b < 200 || e->a > 8192 || e->b > 8192 ||
            e->c < 1 || e->c > 32)
            return "display needs <width> <height> <bpp>";
        return NULL;
    }
    return "unknown event";
}

BOOL ParseLine(const char* path, int number, char* line, DWORD* lastTime)
{
    char* hash = strchr(line, '#');
    if (hash)
        *hash = '\0';
    size_t n = strlen(line);
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ' ||
                 line[n - 1] == '\t'))
        line[--n] = '\0';
    std::vector<std::string> w = Words(line);
    if (w.empty())
        return TRUE;
    if (strcasecmp(w[0].c_str(), "answer") == 0)
    {
        int answer = w.size() == 2 ? ParseAnswer(w[1].c_str()) : 0;
        if (!answer)
        {
            Complain(path, number, "answer needs one of ok, cancel, yes, no, abort, retry, ignore");
            return FALSE;
        }
        if (BackendEventSink())
            BackendEventSink()->MessageBoxAnswer(answer);
        return TRUE;
    }
    if (w.size() < 2)
    {
        Complain(path, number, "expected <time> <event>");
        return FALSE;
    }
    Event e = {};
    const char* wrong = ParseTime(w[0].c_str(), *lastTime, &e.time);
    if (!wrong)
        wrong = ParseEvent(line, w, &e);
    if (wrong)
    {
        Complain(path, number, wrong);
        return FALSE;
    }
    s_events.push_back(e);
    *lastTime = e.time;
    return TRUE;
}

void Run(const Event& e)
{
    const BackendEvents* events = BackendEventSink();
    if (!events)
        return;
    switch (e.kind)
    {
        case EV_KEY:
            if (e.ctrl)
                events->Key(VK_CONTROL, TRUE);
            if (e.shift)
                events->Key(VK_SHIFT, TRUE);
            if (e.alt)
                events->Key(VK_MENU, TRUE);
            events->Key(e.vk, TRUE);
            events->Key(e.vk, FALSE);
            if (e.alt)
                events->Key(VK_MENU, FALSE);
            if (e.shift)
                events->Key(VK_SHIFT, FALSE);
            if (e.ctrl)
                events->Key(VK_CONTROL, FALSE);
            break;
        case EV_COMMAND:
            events->Command((UINT)e.a);
            break;
        case EV_MENU:
            if (!events->MenuPath(e.text.c_str()))
            {
                char line[300];
                snprintf(line, sizeof line, "Platform : script: no enabled menu item \"%.200s\"\n",
                         e.text.c_str());
                OutputDebugStringA(line);
            }
            break;
        case EV_RESIZE:
            events->Resize(NULL, (int)e.a, (int)e.b);
            break;
        case EV_MOVE:
            events->MoveTo(NULL, (int)e.a, (int)e.b);
            break;
        case EV_DEACTIVATE:
            events->Activate(FALSE);
            break;
        case EV_ACTIVATE:
            events->Activate(TRUE);
            break;
        case EV_MINIMIZE:
            events->Minimize();
            break;
        case EV_RESTORE:
            events->Restore();
            break;
        case EV_DISPLAY:
            if (BackendHas(BACKEND_CAP_SCRIPTED_DESKTOP))
                BackendHeadlessSetDesktop((DWORD)e.a, (DWORD)e.b, (DWORD)e.c);
            events->DisplayChange((DWORD)e.a, (DWORD)e.b, (DWORD)e.c);
            break;
        case EV_CLOSE:
            events->Close();
            break;
        case EV_SCREENSAVE:
            events->SysCommand(SC_SCREENSAVE);
            break;
        case EV_MONITORPOWER:
            events->SysCommand(SC_MONITORPOWER);
            break;
        case EV_COUNTS:
        {
            std::string line = "Platform : live objects: " + KernelObjectCountsText() + "\n";
            OutputDebugStringA(line.c_str());
            break;
        }
    }
}
} // namespace

// A script is a short text typed by hand or made by a test; anything larger is refused before
// it is read (an endless file such as /dev/zero included).
static const size_t kScriptLimit = 1u << 20;

// The file's text, at most kScriptLimit bytes. FALSE, with a line on standard error, when the
// file cannot be read or is larger.
static BOOL ReadScriptFile(const char* path, std::string* text)
{
    FILE* f = fopen(path, "rb");
    if (!f)
    {
        fprintf(stderr, "platform: PLATFORM_SCRIPT=%s cannot be read (%s); no scripted input\n",
                path, strerror(errno));
        return FALSE;
    }
    text->resize(kScriptLimit + 1);
    size_t got = fread(&(*text)[0], 1, kScriptLimit + 1, f);
    BOOL failed = ferror(f);
    fclose(f);
    if (failed || got > kScriptLimit)
    {
        fprintf(stderr,
                "platform: PLATFORM_SCRIPT=%s %s; expected a script of at most %u bytes; no "
                "scripted input\n",
                path, failed ? "cannot be read" : "is too large", (unsigned)kScriptLimit);
        text->clear();
        return FALSE;
    }
    text->resize(got);
    return TRUE;
}

BOOL BackendScriptLoad(const char* path)
{
    s_events.clear();
    s_next = 0;
    s_loaded = true;
    s_start = GetTickCount();
    if (!path)
        return TRUE;
    std::string text;
    if (!ReadScriptFile(path, &text))
        return FALSE;
    const size_t kLineLimit = 1023;
    int number = 0;
    DWORD last = 0;
    BOOL ok = TRUE;
    for (size_t at = 0; at < text.size();)
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        number++;
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.size() > kLineLimit)
        {
            Complain(path, number, "line too long");
            ok = FALSE;
        }
        else if (line.find('\0') != std::string::npos)
        {
            Complain(path, number, "the line holds a zero byte");
            ok = FALSE;
        }
        else if (!ParseLine(path, number, &line[0], &last))
            ok = FALSE;
    }
    // Events run in time order; equal times keep the order of the file.
    std::stable_sort(s_events.begin(), s_events.end(),
                     [](const Event& a, const Event& b) { return a.time < b.time; });
    return ok;
}

void BackendScriptStart(void)
{
    if (!s_loaded)
        BackendScriptLoad(PlatformEnv("PLATFORM_SCRIPT"));
}

BOOL BackendScriptPending(void)
{
    return s_next < s_events.size();
}

void BackendScriptPump(BOOL inModalLoop)
{
    BackendScriptStart();
    if (s_next >= s_events.size())
        return;
    if (inModalLoop)
    {
        Event e = s_events[s_next++];
        Run(e);
        return;
    }
    DWORD now = GetTickCount() - s_start;
    while (s_next < s_events.size() && s_events[s_next].time <= now)
    {
        Event e = s_events[s_next++]; // a copy: running it may reload the script
        Run(e);
    }
}

DWORD BackendScriptWait(void)
{
    if (!s_loaded)
        BackendScriptLoad(PlatformEnv("PLATFORM_SCRIPT"));
    if (s_next >= s_events.size())
        return BACKEND_NO_LIMIT;
    DWORD now = GetTickCount() - s_start, due = s_events[s_next].time;
    return due > now ? due - now : 0;
}

void PlatformBackendScriptReset(void)
{
    s_events.clear();
    s_next = 0;
    s_loaded = false;
}
