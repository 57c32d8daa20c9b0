// glimtex_tool.h: running glimtex and its peers (nvcompress, nvdecompress, nvddsinfo,
// ImageMagick) from tests, and the pictures they exchange, read and written with stb_image.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

// RGBA pixels, top row first.
struct Rgba
{
    int width = 0, height = 0;
    std::vector<uint8_t> px;
    uint8_t* at(int x, int y) { return &px[4 * ((size_t)y * width + x)]; }
    const uint8_t* at(int x, int y) const { return &px[4 * ((size_t)y * width + x)]; }
};

struct RunResult
{
    int status = -1;    // exit status, -1 when the program did not exit normally
    std::string output; // standard output and standard error together
};

RunResult RunCommand(const std::string& command);
std::string Quote(const std::string& s);
std::string GlimtexPath(void);
std::string FreshDir(const std::string& name); // an empty folder under the test's own

bool LoadPicture(const std::string& path, Rgba* picture);
bool SavePng(const std::string& path, const Rgba& picture);
Rgba TestPicture(int w, int h, bool translucent); // smooth colours, an edge, an alpha ramp

// The next mipmap level as the toolkit's 2x2 box filter makes it: opacity-weighted colours
// when the picture is translucent.
Rgba HalfLevel(const Rgba& source, bool translucent);
// Peak signal-to-noise ratio of the colour channels where the expected opacity is at least
// 128, and of the opacity channel; 99 when equal.
double ColourPsnr(const Rgba& got, const Rgba& expected);
double AlphaPsnr(const Rgba& got, const Rgba& expected);

std::vector<uint8_t> ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
uint32_t Le32(const std::vector<uint8_t>& b, size_t offset);
void PutLe32(std::vector<uint8_t>* b, size_t offset, uint32_t v);
