// glimtex: converts pictures into DDS textures (or BMP pictures) with the texture toolkit.
// Each input is converted on its own; a refused one is named with its reason and the
// others still go through.
#include "glimtex.h"

#include <errno.h>
#include <set>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

namespace
{

// OUT_DIR/stem of the input + the format's extension.
std::string OutputPath(const char* outDir, const char* input, const GlimtexFormat* f)
{
    // Only the last path component is kept: "pics/a.b.png" becomes "a.b.png", then the stem "a.b",
    // and with the folder "out" and dxt1 the result is "out/a.b.dds".
    const char* base = strrchr(input, '/');
    base = base ? base + 1 : input;
    std::string stem(base);
    const size_t dot = stem.rfind('.');
    // A dot in first place belongs to the name, so ".png" keeps its whole name and does not end up
    // with an empty stem.
    if (dot != std::string::npos && dot > 0)
        stem.erase(dot);
    std::string dir(outDir);
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + stem + (f->bmp ? ".bmp" : ".dds");
}

bool MakeOutputDir(const char* dir)
{
    struct stat st;
    // stat follows symbolic links, so a link to a folder is accepted.
    if (stat(dir, &st) == 0)
    {
        if (S_ISDIR(st.st_mode))
            return true;
        fprintf(stderr, "glimtex: %s: not a folder\n", dir);
        return false;
    }
    // Makes only the last component; a missing parent folder is an error. The umask narrows the
    // mode.
    if (mkdir(dir, 0777) == 0)
        return true;
    fprintf(stderr, "glimtex: %s: cannot make the folder: %s\n", dir, strerror(errno));
    return false;
}

// Work of one picture, for the bar: its pixels (the largest share of every step).
double PictureWork(const char* path)
{
    struct stat st;
    // The file's size in bytes is the measure. The added 1 gives even an empty or unreadable file
    // a share, so the total is above zero for any list of inputs.
    return stat(path, &st) == 0 ? 1.0 + (double)st.st_size : 1.0;
}

// A note when the toolkit made box-filtered levels instead of the Fourier ones asked for.
void ReportFallbacks(const char* input, const GlimtexOptions& o)
{
    // "Using 2" matches both wordings, "Using 2 by 2" and "Using 2x2". This must run before the
    // toolkit's log is next cleared.
    if (o.mips == GLIMTEX_MIPS_FOURIER && GlimtexToolkitLogHas("Using 2"))
        GlimtexMessage("glimtex: %s: note: Fourier mipmaps need a square picture and an RGB or "
                       "DXT format; box-filtered ones made instead",
                       input);
}

bool ConvertOne(const char* input, const std::string& output, const GlimtexOptions& o,
                double work)
{
    std::string reason;
    GlimtexPicture picture;
    GlimtexProgressAdvance(0, input);
    if (!GlimtexReadPicture(input, &picture, &reason))
    {
        GlimtexMessage("glimtex: %s: %s", input, reason.c_str());
        // Credits the whole share at once, as the 0.1, 0.8 and 0.1 steps below are skipped.
        GlimtexProgressAdvance(work, input);
        return false;
    }
    GlimtexProgressAdvance(work * 0.1, input);
    GlimtexTexture texture;
    const bool converted = GlimtexConvert(input, picture, o, &texture, &reason);
    // The source pixels are done with whether or not the conversion succeeded, so they go before
    // the output is encoded.
    GlimtexFreePicture(&picture);
    GlimtexProgressAdvance(work * 0.8, input);
    std::vector<BYTE> bytes;
    std::vector<GlimtexSpan> spans;
    if (converted)
    {
        ReportFallbacks(input, o);
        if (o.format->bmp)
        {
            GlimtexEncodeBmp(texture, &bytes);
            // The span points into bytes and copies nothing, so bytes must stay unchanged until
            // the file is written.
            spans.assign(1, GlimtexSpan{bytes.data(), bytes.size()});
        }
        else
            GlimtexDdsSpans(texture, &bytes, &spans);
    }
    // After a failed conversion nothing is written, and reason still holds the converter's text.
    const bool ok = converted && GlimtexWriteFile(output, spans, &reason);
    GlimtexFreeTexture(&texture);
    GlimtexProgressAdvance(work * 0.1, input);
    if (!ok)
        GlimtexMessage("glimtex: %s: %s", input, reason.c_str());
    return ok;
}

int Convert(const GlimtexOptions& o)
{
    // Checked before the device is opened, so this return has nothing to release.
    if (!MakeOutputDir(o.outDir))
        return GLIMTEX_BAD_INPUT;
    std::string reason;
    // On failure GlimtexOpenDevice releases what it had already made, so no close is needed here.
    if (!GlimtexOpenDevice(&reason))
    {
        fprintf(stderr, "glimtex: %s\n", reason.c_str());
        return GLIMTEX_BAD_INPUT;
    }
    double total = 0;
    for (const char* input : o.inputs)
        total += PictureWork(input);
    GlimtexProgressStart(total);
    int status = GLIMTEX_OK;
    std::set<std::string> written;
    for (const char* input : o.inputs)
    {
        const std::string output = OutputPath(o.outDir, input, o.format);
        // "x/a.png" and "y/a.jpg" both map to a.dds in the output folder; the second is refused.
        // The name is claimed before converting, so it stays taken even if the first input fails.
        if (!written.insert(output).second)
        {
            GlimtexMessage("glimtex: %s: %s is the output of an earlier input; not replaced",
                           input, output.c_str());
            GlimtexProgressAdvance(PictureWork(input), input);
            status = GLIMTEX_BAD_INPUT;
        }
        else if (!ConvertOne(input, output, o, PictureWork(input)))
            status = GLIMTEX_BAD_INPUT;
    }
    GlimtexProgressEnd();
    GlimtexCloseDevice();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // Tested before the options, and only in first place: a picture called "info" can be given
    // first as "./info".
    if (argc >= 2 && strcmp(argv[1], "info") == 0)
        return GlimtexInfo(argc, argv);
    GlimtexOptions options;
    bool done = false;
    const int status = GlimtexParseOptions(argc, argv, &options, &done);
    // Help and version come back with GLIMTEX_OK and done set, so status alone does not say
    // whether to convert.
    if (status != GLIMTEX_OK || done)
        return status;
    return Convert(options);
}
