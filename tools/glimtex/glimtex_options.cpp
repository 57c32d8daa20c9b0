// The command line: glimtex [--format F] [--mips none|box|fourier] [--no-dither] [--pow2]
// IN... -o OUT_DIR, and glimtex info FILE.dds.
#include "glimtex.h"

#include <stdio.h>
#include <string.h>

// Turns the command line into a GlimtexOptions record and prints the usage text. Parsing sets
// defaults, walks the arguments once from left to right, so the last of a repeated option wins,
// and then checks that inputs and a folder were given. Inputs and folder are kept as pointers into
// argv, which must outlive the record. The caller gets a usage status with the message already
// printed, or done set after help or version, or a record ready for conversion.
void GlimtexPrintUsage(FILE* out)
{
    fprintf(out,
            "Usage: glimtex [--format F] [--mips none|box|fourier] [--no-dither] [--pow2] IN... "
            "-o OUT_DIR\n"
            "       glimtex info FILE.dds...\n"
            "\n"
            "Converts pictures (BMP, PNG, JPEG, TGA, DDS) into DDS textures with the texture\n"
            "toolkit; each output is named after its input, in OUT_DIR.\n"
            "\n"
            "  --format F   %s (default dxt1);\n"
            "               bmp writes a 24-bit BMP picture instead of a DDS file\n"
            "  --mips M     none, box (2x2 box filter, the default) or fourier (Fourier-domain\n"
            "               reduction; square pictures whose side is a power of two)\n"
            "  --no-dither  no error diffusion before 16-bit formats (on by default)\n"
            "  --pow2       scale each side to the nearest power of two (at most 2048)\n"
            "  -o DIR       where the outputs go (made when missing)\n"
            "  --help       this text\n"
            "  --version    the version\n"
            "\n"
            "Exit status: 0 every file converted, 1 some file refused (each named with its\n"
            "reason on standard error, the others converted), 2 a usage error.\n",
            GlimtexFormatNames());
}

namespace
{

// The format must take exactly one string; callers with nothing to insert still end theirs in %s.
// The user's text is passed only as the argument, so a percent sign in it is printed as it stands.
int UsageError(const char* format, const char* arg)
{
    fprintf(stderr, "glimtex: ");
    fprintf(stderr, format, arg);
    fprintf(stderr, "\nTry 'glimtex --help'.\n");
    return GLIMTEX_USAGE;
}

// On an unknown word *mips is left as it was.
bool ParseMips(const char* s, GlimtexMips* mips)
{
    if (strcmp(s, "none") == 0)
        *mips = GLIMTEX_MIPS_NONE;
    else if (strcmp(s, "box") == 0)
        *mips = GLIMTEX_MIPS_BOX;
    else if (strcmp(s, "fourier") == 0)
        *mips = GLIMTEX_MIPS_FOURIER;
    else
        return false;
    return true;
}

// The value of an option given as "--opt value" or "--opt=value"; NULL when missing.
const char* OptionValue(int argc, char** argv, int* i, const char* name)
{
    const size_t n = strlen(name);
    // For "--mips=box" n is 6 and the character there is '=', so the value starts at index 7,
    // "box". Nothing after the '=' gives an empty value, not a missing one.
    if (strncmp(argv[*i], name, n) == 0 && argv[*i][n] == '=')
        return argv[*i] + n + 1;
    if (*i + 1 >= argc)
        return NULL;
    // Moves the caller's loop index onto the value, so the loop does not take it for an input
    // next. The value may itself begin with a dash.
    return argv[++*i];
}

bool IsOption(const char* arg, const char* name)
{
    const size_t n = strlen(name);
    // The character after the name must end the word or be '=', otherwise "--formats" would pass
    // for "--format".
    return strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=');
}

} // namespace

int GlimtexParseOptions(int argc, char** argv, GlimtexOptions* o, bool* done)
{
    // The defaults are set first because the loop writes only what the arguments mention.
    o->format = GlimtexFindFormat("dxt1");
    o->mips = GLIMTEX_MIPS_BOX;
    o->dither = true;
    o->pow2 = false;
    o->outDir = NULL;
    o->inputs.clear();
    *done = false;
    bool endOfOptions = false;
    for (int i = 1; i < argc; i++)
    {
        const char* a = argv[i];
        // A lone "-" counts as an input, and so does everything after "--", which lets a file name
        // begin with a dash.
        if (endOfOptions || a[0] != '-' || a[1] == '\0')
            o->inputs.push_back(a);
        else if (strcmp(a, "--") == 0)
            endOfOptions = true;
        else if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0)
        {
            GlimtexPrintUsage(stdout);
            *done = true;
            // Returns before the checks for inputs and folder, so help works alone; a bad option
            // placed earlier is still reported first.
            return GLIMTEX_OK;
        }
        else if (strcmp(a, "--version") == 0)
        {
            printf("glimtex %s\n", GLIMTEX_VERSION);
            *done = true;
            return GLIMTEX_OK;
        }
        else if (IsOption(a, "--format"))
        {
            const char* v = OptionValue(argc, argv, &i, "--format");
            if (!v)
                return UsageError("--format needs one of: %s", GlimtexFormatNames());
            o->format = GlimtexFindFormat(v);
            if (!o->format)
                return UsageError("unknown format '%s'", v);
        }
        else if (IsOption(a, "--mips"))
        {
            const char* v = OptionValue(argc, argv, &i, "--mips");
            // v may be NULL here, hence the replacement before it reaches a %s.
            if (!v || !ParseMips(v, &o->mips))
                return UsageError("--mips takes none, box or fourier, not '%s'", v ? v : "");
        }
        else if (strcmp(a, "--no-dither") == 0)
            o->dither = false;
        else if (strcmp(a, "--pow2") == 0)
            o->pow2 = true;
        else if (strcmp(a, "-o") == 0 || IsOption(a, "--output"))
        {
            // The second character tells the two spellings apart: 'o' in "-o", '-' in "--output".
            // The short form must stand alone, so "-oDIR" falls through to the unknown options.
            const char* v = OptionValue(argc, argv, &i, a[1] == 'o' ? "-o" : "--output");
            if (!v)
                return UsageError("%s needs a folder", a);
            o->outDir = v;
        }
        else
            return UsageError("unknown option '%s'", a);
    }
    // Inputs and -o may come in any order, so their absence is known only after the loop.
    if (o->inputs.empty())
        return UsageError("no input picture%s", "");
    if (!o->outDir)
        return UsageError("no output folder (-o OUT_DIR)%s", "");
    return GLIMTEX_OK;
}
