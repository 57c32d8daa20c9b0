// The registry, read from a REGEDIT4 text file:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\Software\Microsoft\DirectX]
//   "DXSDK Samples Path"="/opt/sdk/samples"
//   "Flags"=dword:00000003
//   "Blob"=hex:01,02,03
//   @="default value"
//
// Lines starting with ';' are comments; a hex list may continue on the next line after a
// trailing backslash. Key and value names compare without regard to case. A line that cannot
// be understood gives one debug line naming the file and line, and is otherwise ignored.
// The file is PLATFORM_REGISTRY, else $XDG_CONFIG_HOME/glimmerine/registry.reg (or
// ~/.config/glimmerine/registry.reg); it is read on first use. Only reading is offered.
#include <windows.h>
#include <platform_ext.h>
#include "kernel_internal.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// A registry file is a few kilobytes; anything past this (an endless device, a wrong file) is
// not read.
const size_t kMaxFileBytes = 4u << 20;

struct RegValue
{
    DWORD type;
    std::vector<BYTE> data;
};

struct RegKey
{
    std::map<std::string, RegValue> values; // by upper-cased value name ("" is the default)
};

// A handle handed out by RegOpenKeyExA: the upper-cased full path of the key.
struct OpenKey
{
    std::string path;
};

std::string Upper(const std::string& s)
{
    std::string out(s);
    for (char& c : out)
        c = (char)toupper((unsigned char)c);
    return out;
}

struct Registry
{
    bool loaded = false;
    std::string overridePath;
    bool hasOverride = false;
    std::map<std::string, RegKey> keys; // by upper-cased full path, "HKEY_...\\A\\B"
    std::set<std::string> implied;      // parents of keys, which exist too
    std::set<OpenKey*> handles;
};

Registry& Reg()
{
    static Registry reg;
    return reg;
}

std::string DefaultPath(void)
{
    const char* explicitPath = PlatformEnv("PLATFORM_REGISTRY");
    if (explicitPath)
        return explicitPath;
    const char* config = PlatformEnv("XDG_CONFIG_HOME");
    if (config)
        return std::string(config) + "/glimmerine/registry.reg";
    const char* home = PlatformEnv("HOME");
    if (home)
        return std::string(home) + "/.config/glimmerine/registry.reg";
    return std::string();
}

void Complain(const std::string& file, int line, const char* reason)
{
    char text[512];
    snprintf(text, sizeof(text), "platform registry : %s:%d: %s\n", file.c_str(), line, reason);
    OutputDebugStringA(text);
}

// A registry file that is there but cannot be read (a directory, no permission) is a mistake
// of the user's, said on standard error like a bad PLATFORM_* value; the registry is empty.
void Unreadable(const std::string& file, int error)
{
    const char* explicitPath = PlatformEnv("PLATFORM_REGISTRY");
    fprintf(stderr, "platform: %s%.300s cannot be read (%s); the registry is empty\n",
            explicitPath && file == explicitPath ? "PLATFORM_REGISTRY=" : "registry file ",
            file.c_str(), strerror(error));
}

const char* kRoots[][2] = {
    {"HKEY_CLASSES_ROOT", "HKEY_CLASSES_ROOT"},
    {"HKCR", "HKEY_CLASSES_ROOT"},
    {"HKEY_CURRENT_USER", "HKEY_CURRENT_USER"},
    {"HKCU", "HKEY_CURRENT_USER"},
    {"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE"},
    {"HKLM", "HKEY_LOCAL_MACHINE"},
    {"HKEY_USERS", "HKEY_USERS"},
    {"HKU", "HKEY_USERS"},
};

// Normalises "HKEY_LOCAL_MACHINE\A\\B\" to "HKEY_LOCAL_MACHINE\A\B" (upper case); "" if the
// root is not known.
std::string NormaliseKeyPath(const std::string& raw)
{
    std::string up = Upper(raw);
    std::vector<std::string> parts;
    std::string part;
    for (char c : up)
    {
        if (c == '\\')
        {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        }
        else
        {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    if (parts.empty())
        return std::string();
    std::string root;
    for (auto& r : kRoots)
        if (parts[0] == r[0])
            root = r[1];
    if (root.empty())
        return std::string();
    std::string path = root;
    for (size_t i = 1; i < parts.size(); ++i)
        path += "\\" + parts[i];
    return path;
}

// Parses a quoted string starting at s[pos] == '"'; handles \\ and \" escapes.
bool ParseQuoted(const std::string& s, size_t& pos, std::string& out)
{
    if (pos >= s.size() || s[pos] != '"')
        return false;
    ++pos;
    out.clear();
    while (pos < s.size())
    {
        char c = s[pos++];
        if (c == '"')
            return true;
        if (c == '\\')
        {
            if (pos >= s.size())
                return false;
            char e = s[pos++];
            if (e != '\\' && e != '"')
                return false;
            out += e;
        }
        else
        {
            out += c;
        }
    }
    return false;
}

bool ParseHexList(const std::string& text, std::vector<BYTE>& out)
{
    out.clear();
    size_t i = 0;
    while (i < text.size())
    {
        while (i < text.size() && isspace((unsigned char)text[i]))
            ++i;
        if (i >= text.size())
            break;
        size_t start = i;
        while (i < text.size() && isxdigit((unsigned char)text[i]))
            ++i;
        if (i - start == 0 || i - start > 2)
            return false;
        out.push_back((BYTE)strtoul(text.substr(start, i - start).c_str(), NULL, 16));
        while (i < text.size() && isspace((unsigned char)text[i]))
            ++i;
        if (i < text.size())
        {
            if (text[i] != ',')
                return false;
            ++i;
        }
    }
    return true;
}

void AddKey(Registry& reg, const std::string& path)
{
    reg.keys[path];
    for (size_t cut = path.rfind('\\'); cut != std::string::npos; cut = path.rfind('\\', cut - 1))
    {
        reg.implied.insert(path.substr(0, cut));
        if (cut == 0)
            break;
    }
}

// Parses one "name"=value line into the current key; returns the reason on failure.
const char* ParseValueLine(const std::string& line, std::string& name, RegValue& value)
{
    size_t pos = 0;
    if (line[0] == '@')
    {
        name.clear();
        pos = 1;
    }
    else if (!ParseQuoted(line, pos, name))
    {
        return "bad value name";
    }
    if (pos >= line.size() || line[pos] != '=')
        return "'=' expected after the value name";
    ++pos;
    std::string rest = line.substr(pos);
    if (!rest.empty() && rest[0] == '"')
    {
        std::string text;
        size_t p = 0;
        if (!ParseQuoted(rest, p, text) || p != rest.size())
            return "bad string value";
        value.type = REG_SZ;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
        return NULL;
    }
    std::string lower = rest;
    for (char& c : lower)
        c = (char)tolower((unsigned char)c);
    if (lower.compare(0, 6, "dword:") == 0)
    {
        std::string digits = rest.substr(6);
        if (digits.empty() || digits.size() > 8)
            return "bad dword value";
        for (char c : digits)
            if (!isxdigit((unsigned char)c))
                return "bad dword value";
        DWORD v = (DWORD)strtoul(digits.c_str(), NULL, 16);
        value.type = REG_DWORD;
        value.data.resize(4);
        memcpy(value.data.data(), &v, 4);
        return NULL;
    }
    DWORD type = REG_BINARY;
    size_t colon = std::string::npos;
    if (lower.compare(0, 4, "hex:") == 0)
        colon = 3;
    else if (lower.compare(0, 4, "hex(") == 0)
    {
        size_t close = lower.find("):");
        if (close == std::string::npos)
            return "bad hex type";
        type = (DWORD)strtoul(lower.substr(4, close - 4).c_str(), NULL, 16);
        colon = close + 1;
    }
    if (colon == std::string::npos)
        return "unknown value type";
    if (!ParseHexList(rest.substr(colon + 1), value.data))
        return "bad hex list";
    value.type = type;
    return NULL;
}

void Load(Registry& reg)
{
    reg.loaded = true;
    reg.keys.clear();
    reg.implied.clear();
    std::string file = reg.hasOverride ? reg.overridePath : DefaultPath();
    if (file.empty())
        return;
    FILE* f = fopen(file.c_str(), "rb");
    if (!f)
    {
        if (errno != ENOENT) // no registry file is normal: every key is absent
            Unreadable(file, errno);
        return;
    }
    std::vector<std::string> lines;
    {
        std::string cur;
        int c;
        size_t total = 0;
        while ((c = fgetc(f)) != EOF)
        {
            if (++total > kMaxFileBytes)
            {
                Complain(file, (int)lines.size() + 1, "file too large; the rest is ignored");
                cur.clear();
                break;
            }
            if (c == '\n')
            {
                lines.push_back(cur);
                cur.clear();
            }
            else if (c != '\r')
            {
                cur += (char)c;
            }
        }
        if (!cur.empty())
            lines.push_back(cur);
    }
    if (ferror(f)) // a directory opens, but does not read
    {
        Unreadable(file, errno);
        lines.clear();
    }
    fclose(f);

    std::string current; // current key path, "" before the first [key] or after a bad one
    bool headerSeen = false;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        int lineNumber = (int)i + 1;
        std::string line = lines[i];
        // Continuation lines of hex lists (a backslash on the file's last line continues with
        // nothing).
        while (!line.empty() && line.back() == '\\')
        {
            line.pop_back();
            if (i + 1 >= lines.size())
                break;
            std::string next = lines[++i];
            size_t s = next.find_first_not_of(" \t");
            line += (s == std::string::npos) ? std::string() : next.substr(s);
        }
        size_t s = line.find_first_not_of(" \t");
        if (s == std::string::npos)
            continue;
        line = line.substr(s);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line[0] == ';')
            continue;
        if (!headerSeen)
        {
            headerSeen = true;
            if (line == "REGEDIT4" || line == "Windows Registry Editor Version 5.00")
                continue;
            Complain(file, lineNumber, "REGEDIT4 header expected");
        }
        if (line[0] == '[')
        {
            if (line.back() != ']' || line.size() < 3 || line[1] == '-')
            {
                Complain(file, lineNumber, "bad key line");
                current.clear();
                continue;
            }
            current = NormaliseKeyPath(line.substr(1, line.size() - 2));
            if (current.empty())
            {
                Complain(file, lineNumber, "unknown root key");
                continue;
            }
            AddKey(reg, current);
            continue;
        }
        if (current.empty())
        {
            Complain(file, lineNumber, "value outside a key");
            continue;
        }
        std::string name;
        RegValue value;
        const char* reason = ParseValueLine(line, name, value);
        if (reason)
        {
            Complain(file, lineNumber, reason);
            continue;
        }
        reg.keys[current].values[Upper(name)] = value;
    }
}

Registry& Loaded()
{
    Registry& reg = Reg();
    if (!reg.loaded)
        Load(reg);
    return reg;
}

std::string RootName(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT)
        return "HKEY_CLASSES_ROOT";
    if (key == HKEY_CURRENT_USER)
        return "HKEY_CURRENT_USER";
    if (key == HKEY_LOCAL_MACHINE)
        return "HKEY_LOCAL_MACHINE";
    if (key == HKEY_USERS)
        return "HKEY_USERS";
    return std::string();
}

// The full path of an open or predefined key; "" when the handle is not valid.
std::string KeyPath(Registry& reg, HKEY key)
{
    std::string root = RootName(key);
    if (!root.empty())
        return root;
    OpenKey* open = reinterpret_cast<OpenKey*>(key);
    if (reg.handles.count(open))
        return open->path;
    return std::string();
}
} // namespace

void PlatformExtSetRegistryFile(const char* path)
{
    Registry& reg = Reg();
    reg.hasOverride = path != NULL;
    reg.overridePath = path ? path : "";
    reg.loaded = false;
}

void PlatformKernelResetRegistry(void)
{
    Registry& reg = Reg();
    for (OpenKey* k : reg.handles)
        delete k;
    reg.handles.clear();
    reg.loaded = false;
}

LONG WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result)
{
    (void)options;
    (void)access;
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = NULL;
    HRESULT injected;
    if (PlatformFault("RegOpenKeyExA", &injected))
        return ERROR_ACCESS_DENIED;
    Registry& reg = Loaded();
    std::string base = KeyPath(reg, key);
    if (base.empty())
        return ERROR_INVALID_HANDLE;
    std::string path = NormaliseKeyPath(base + "\\" + (subKey ? subKey : ""));
    if (path.empty())
        return ERROR_FILE_NOT_FOUND;
    if (!reg.keys.count(path) && !reg.implied.count(path) && path != base)
        return ERROR_FILE_NOT_FOUND;
    OpenKey* open = new OpenKey{path};
    reg.handles.insert(open);
    *result = reinterpret_cast<HKEY>(open);
    return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD dataSize)
{
    if (reserved)
        return ERROR_INVALID_PARAMETER;
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    HRESULT injected;
    if (PlatformFault("RegQueryValueExA", &injected))
        return ERROR_ACCESS_DENIED;
    Registry& reg = Loaded();
    std::string path = KeyPath(reg, key);
    if (path.empty())
        return ERROR_INVALID_HANDLE;
    auto k = reg.keys.find(path);
    if (k == reg.keys.end())
        return ERROR_FILE_NOT_FOUND;
    auto v = k->second.values.find(Upper(valueName ? valueName : ""));
    if (v == k->second.values.end())
        return ERROR_FILE_NOT_FOUND;
    const RegValue& value = v->second;
    if (type)
        *type = value.type;
    DWORD needed = (DWORD)value.data.size();
    if (data)
    {
        if (*dataSize < needed)
        {
            *dataSize = needed;
            return ERROR_MORE_DATA;
        }
        if (needed) // an empty binary value has no storage to copy from
            memcpy(data, value.data.data(), needed);
    }
    if (dataSize)
        *dataSize = needed;
    return ERROR_SUCCESS;
}

LONG WINAPI RegCloseKey(HKEY key)
{
    if (!RootName(key).empty())
        return ERROR_SUCCESS;
    Registry& reg = Reg();
    OpenKey* open = reinterpret_cast<OpenKey*>(key);
    if (!reg.handles.erase(open))
        return ERROR_INVALID_HANDLE;
    delete open;
    return ERROR_SUCCESS;
}
