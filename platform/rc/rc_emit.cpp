// rc_emit.cpp - the C++ source that carries a script's resources, and the dependency
// file that tells the build when to write it again.
#include "rc_script.h"

#include "resource_data.h"

#include <stdio.h>

#include <sstream>

namespace
{

// A C string literal; anything but plain printable ASCII is written as an octal escape,
// which never runs into the character after it.
std::string Literal(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += (char)c;
        }
        else if (c >= 0x20 && c < 0x7F && c != '?')
            out += (char)c;
        else
        {
            char buf[8];
            snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

class Writer
{
  public:
    explicit Writer(std::ostringstream& out) : out_(out) {}

    // Writes the arrays of a menu's items, children first; returns the array's name.
    std::string Menu(const std::vector<RcMenuItem>& items)
    {
        if (items.empty())
            return "NULL";
        std::vector<std::string> children;
        for (const RcMenuItem& item : items)
            children.push_back(Menu(item.children));
        std::string name = "kMenuItems" + std::to_string(counter_++);
        out_ << "const PlatformMenuItem " << name << "[] = {\n";
        for (size_t i = 0; i < items.size(); i++)
        {
            const RcMenuItem& item = items[i];
            out_ << "    {0x" << std::hex << item.flags << std::dec << ", " << item.id << ", "
                 << (item.separator ? "NULL" : Literal(item.text)) << ", " << children[i] << ", "
                 << item.children.size() << "},\n";
        }
        out_ << "};\n\n";
        return name;
    }

    std::string Accels(const std::vector<RcAccel>& accels)
    {
        if (accels.empty())
            return "NULL";
        std::string name = "kAccels" + std::to_string(counter_++);
        out_ << "const PlatformAccel " << name << "[] = {\n";
        for (const RcAccel& a : accels)
            out_ << "    {0x" << std::hex << (unsigned)a.fVirt << ", 0x" << a.key << std::dec
                 << ", " << a.cmd << "},\n";
        out_ << "};\n\n";
        return name;
    }

    std::string Bytes(const std::vector<unsigned char>& data, const std::string& from)
    {
        if (data.empty())
            return "NULL";
        std::string name = "kBytes" + std::to_string(counter_++);
        out_ << "// " << from << "\nconst unsigned char " << name << "[] = {";
        for (size_t i = 0; i < data.size(); i++)
        {
            if (i % 24 == 0)
                out_ << "\n   ";
            out_ << " " << (unsigned)data[i] << ",";
        }
        out_ << "\n};\n\n";
        return name;
    }

  private:
    std::ostringstream& out_;
    int counter_ = 0;
};

std::string DepfileEscape(const std::string& path)
{
    std::string out;
    for (char c : path)
    {
        if (c == ' ' || c == '#' || c == '\\')
            out += '\\';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

} // namespace

std::string RcWriteSource(const RcScript& script, const std::string& scriptPath)
{
    std::ostringstream out;
    out << "// Resources compiled by glim_rc from " << scriptPath << ". Generated: do not edit.\n"
        << "#include \"resource_data.h\"\n\n"
        << "namespace\n{\n\n";

    Writer w(out);
    std::vector<std::string> rows;
    for (const RcResource& r : script.resources)
    {
        std::string data = "NULL", menu = "NULL", accels = "NULL";
        if (r.type == PLATFORM_RT_MENU)
            menu = w.Menu(r.menu);
        else if (r.type == PLATFORM_RT_ACCELERATOR)
            accels = w.Accels(r.accels);
        else
            data = w.Bytes(r.data, r.dataPath);
        std::ostringstream row;
        row << "    {" << r.type << ", " << (r.name.empty() ? "NULL" : Literal(r.name)) << ", "
            << r.id << ", " << data << ", " << r.data.size() << ", " << menu << ", "
            << r.menu.size() << ", " << accels << ", " << r.accels.size() << "},";
        rows.push_back(row.str());
    }

    if (rows.empty())
        out << "PlatformResourceModule s_module = {NULL, 0, NULL};\n\n";
    else
    {
        out << "const PlatformResource kResources[] = {\n";
        for (const std::string& row : rows)
            out << row << "\n";
        out << "};\n\n"
            << "PlatformResourceModule s_module = {kResources, " << rows.size() << ", NULL};\n\n";
    }
    out << "struct Registration\n{\n"
        << "    Registration() { PlatformRegisterResources(&s_module); }\n"
        << "} s_registration;\n\n"
        << "} // namespace\n";
    return out.str();
}

std::string RcWriteDepfile(const RcScript& script, const std::string& outputPath)
{
    std::string out = DepfileEscape(outputPath) + ":";
    std::vector<std::string> seen;
    for (const std::string& dep : script.dependencies)
    {
        bool again = false;
        for (const std::string& s : seen)
            again = again || s == dep;
        if (again)
            continue;
        seen.push_back(dep);
        out += " \\\n  " + DepfileEscape(dep);
    }
    return out + "\n";
}
