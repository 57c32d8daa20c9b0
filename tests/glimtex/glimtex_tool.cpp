// Running programs and handling pictures for the glimtex tests.
#include "glimtex_tool.h"

#include <math.h>

#include <algorithm>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

// Runs shell commands and captures their output, builds and compares RGBA pictures, and reads or
// patches raw file bytes. A picture can be generated by TestPicture, written with SavePng, and
// after an outside program has worked on it loaded back and scored against the expected pixels.
// HalfLevel derives the expected picture for the next smaller level. Failures come back as values,
// such as false, an empty vector or a negative score, so callers must check them.
RunResult RunCommand(const std::string& command)
{
    RunResult r;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), p)) > 0)
        r.output.append(chunk, n);
    const int status = pclose(p);
    // pclose returns a wait status, not an exit code, so it has to be decoded.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string Quote(const std::string& s)
{
    std::string q = "'";
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped one and reopens it: a'b becomes 'a'\''b'.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string GlimtexPath(void)
{
    return GLIMTEX_EXE;
}

std::string FreshDir(const std::string& name)
{
    const std::string dir = std::string(GLIMTEX_TEST_DIR) + "/" + name;
    RunCommand("rm -rf " + Quote(dir));
    // This fails harmlessly when the parent already exists. mkdir creates one level at a time, so
    // the parent must come first.
    mkdir(GLIMTEX_TEST_DIR, 0777);
    mkdir(dir.c_str(), 0777);
    return dir;
}

bool LoadPicture(const std::string& path, Rgba* p)
{
    int n = 0;
    // The final 4 makes stb_image deliver RGBA whatever the file holds; n receives the file's own
    // channel count.
    unsigned char* px = stbi_load(path.c_str(), &p->width, &p->height, &n, 4);
    if (!px)
        return false;
    p->px.assign(px, px + (size_t)p->width * p->height * 4);
    stbi_image_free(px);
    return true;
}

bool SavePng(const std::string& path, const Rgba& p)
{
    return stbi_write_png(path.c_str(), p.width, p.height, 4, p.px.data(), p.width * 4) != 0;
}

Rgba TestPicture(int w, int h, bool translucent)
{
    Rgba p;
    p.width = w;
    p.height = h;
    p.px.resize((size_t)w * h * 4);
    // Dividing by the last index lets the ramps reach exactly 255; the minimum of 1 avoids
    // dividing by zero for a one-pixel side.
    const int wx = w > 1 ? w - 1 : 1, hy = h > 1 ? h - 1 : 1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
        {
            uint8_t* q = p.at(x, y);
            // For 8x8 the block covers x 2 to 3 and y 4 to 5.
            const bool block = x >= w / 4 && x < w / 2 && y >= h / 2 && y < 3 * h / 4;
            q[0] = (uint8_t)(block ? 230 : x * 255 / wx);
            q[1] = (uint8_t)(block ? 40 : y * 255 / hy);
            q[2] = (uint8_t)(128 + 100 * sin((x + 2 * y) / 7.0));
            q[3] = (uint8_t)(translucent ? x * 255 / wx : 255);
        }
    return p;
}

Rgba HalfLevel(const Rgba& s, bool translucent)
{
    Rgba d;
    // Halving rounds down, so a side of 5 gives 2 and its last row or column is not sampled.
    d.width = s.width / 2 > 1 ? s.width / 2 : 1;
    d.height = s.height / 2 > 1 ? s.height / 2 : 1;
    d.px.resize((size_t)d.width * d.height * 4);
    for (int y = 0; y < d.height; y++)
        for (int x = 0; x < d.width; x++)
        {
            // A side of 1 has no second pixel: the one it has stands in.
            const int x1 = std::min(2 * x + 1, s.width - 1), y1 = std::min(2 * y + 1, s.height - 1);
            const uint8_t* q[4] = {s.at(2 * x, 2 * y), s.at(x1, 2 * y), s.at(2 * x, y1),
                                   s.at(x1, y1)};
            int sumA = 0;
            for (const uint8_t* v : q)
                sumA += v[3];
            for (int c = 0; c < 3; c++)
            {
                int sum = 0, weighted = 0;
                for (const uint8_t* v : q)
                {
                    sum += v[c];
                    weighted += v[c] * v[3];
                }
                // With alphas 128, 0, 0, 128 and colours 200, 0, 0, 100, the weighted result is
                // 38400 / 256 = 150, where the plain average is 75. Four fully transparent pixels
                // have no weights to divide by and take the plain average.
                d.at(x, y)[c] = (uint8_t)(translucent && sumA ? (int)(weighted * (1.0f / sumA))
                                                              : sum >> 2);
            }
            d.at(x, y)[3] = (uint8_t)(sumA >> 2);
        }
    return d;
}

namespace
{

double Psnr(double squares, double count)
{
    // Equal data would divide by zero below, and having no samples counts as equal. A mean squared
    // error of 1 gives about 48.1.
    if (count == 0 || squares == 0)
        return 99;
    return 10 * log10(255.0 * 255.0 / (squares / count));
}

} // namespace

double ColourPsnr(const Rgba& got, const Rgba& expected)
{
    // Real scores are never below 0, so -1 marks a size mismatch and fails any sensible threshold.
    if (got.width != expected.width || got.height != expected.height)
        return -1;
    double squares = 0, count = 0;
    // The expected alpha alone selects pixels, so wrong opacity in the result cannot hide colour
    // errors. The count rises once per channel, three per pixel.
    for (size_t i = 0; i < expected.px.size(); i += 4)
        if (expected.px[i + 3] >= 128)
            for (int c = 0; c < 3; c++, count++)
                squares += pow((double)got.px[i + c] - expected.px[i + c], 2);
    return Psnr(squares, count);
}

double AlphaPsnr(const Rgba& got, const Rgba& expected)
{
    if (got.width != expected.width || got.height != expected.height)
        return -1;
    double squares = 0;
    for (size_t i = 3; i < expected.px.size(); i += 4)
        squares += pow((double)got.px[i] - expected.px[i], 2);
    return Psnr(squares, (double)expected.px.size() / 4);
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::vector<uint8_t> b;
    FILE* f = fopen(path.c_str(), "rb");
    // A file that cannot be opened looks the same as an empty one.
    if (!f)
        return b;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0)
        b.insert(b.end(), chunk, chunk + n);
    fclose(f);
    return b;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it also reports
    // errors in flushing buffered data.
    return fclose(f) == 0 && ok;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t o)
{
    // Reading past the end yields 0, just like a stored zero. The casts keep the shift by 24 out
    // of signed int.
    return o + 4 > b.size() ? 0
                            : (uint32_t)b[o] | (uint32_t)b[o + 1] << 8 | (uint32_t)b[o + 2] << 16 |
                                  (uint32_t)b[o + 3] << 24;
}

void PutLe32(std::vector<uint8_t>* b, size_t o, uint32_t v)
{
    // The vector is not grown: it must already hold o + 4 bytes.
    for (int i = 0; i < 4; i++)
        (*b)[o + i] = (uint8_t)(v >> (8 * i));
}
