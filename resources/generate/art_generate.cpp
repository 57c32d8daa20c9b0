// art_generate: paints the demo's pictures and writes them into resources/.
//
//   tex_background.bmp  256 x 256, 24-bit  a landscape: blue sky with clouds, a line of trees,
//                                          a ploughed field
//   tex_env.bmp         256 x 256, 24-bit  the sphere map the chrome reflects: the same kind of
//                                          sky and horizon, a full circle, black outside
//   tex_flare.bmp       128 x 128, 24-bit  a white star-burst with a soft round glow, on black
//   glimmerine.ico      16 x 16 (4 and 8 bpp), 32 x 32 (4 and 8 bpp), 48 x 48 (8 bpp)
//
// Run by hand (resources/generate/art_generate.sh); the output is committed and the program
// build never runs this. Plain C++17, no libraries; everything is deterministic.
//
// The sphere map is not painted as a picture but computed: each texel stands for the
// view-space normal the chrome looks it up with (tu = nx / 2 + 1/2, tv = ny / 2 + 1/2, so a
// normal pointing up reads towards the bottom row of the texture), the view ray (0, 0, 1) is
// reflected off that normal and the reflected direction is looked up in a sky-and-ground
// environment. The sky therefore sits in the lower half of the circle as the picture is seen,
// which is what makes upward-facing chrome reflect the sky.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

const double PI = 3.14159265358979323846;

struct Rgb
{
    double r, g, b;
};
Rgb operator+(Rgb a, Rgb b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator*(Rgb a, double s)
{
    return {a.r * s, a.g * s, a.b * s};
}
Rgb Mix(Rgb a, Rgb b, double t)
{
    return a * (1 - t) + b * t;
}
Rgb Hex(unsigned v)
{
    return {(v >> 16 & 255) / 255.0, (v >> 8 & 255) / 255.0, (v & 255) / 255.0};
}

double Clamp01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
double Smooth(double e0, double e1, double x)
{
    double t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Value noise on a lattice, hashed, with smooth interpolation; Fbm sums octaves.
double Hash(int x, int y, int seed)
{
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + (uint32_t)seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / double(0xFFFFFF);
}

double Noise(double x, double y, int seed, int period = 0)
{
    int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    double fx = x - x0, fy = y - y0;
    auto at = [&](int ix, int iy)
    {
        if (period > 0)
            ix = ((ix % period) + period) % period;
        return Hash(ix, iy, seed);
    };
    double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

double Fbm(double x, double y, int seed, int octaves, int period = 0)
{
    double sum = 0, amp = 0.5, norm = 0;
    for (int i = 0; i < octaves; i++)
    {
        sum += amp * Noise(x, y, seed + i * 17, period);
        norm += amp;
        x *= 2;
        y *= 2;
        period *= 2;
        amp *= 0.5;
    }
    return sum / norm;
}

struct Image
{
    int w, h;
    std::vector<Rgb> px; // top-down rows
    Image(int w_, int h_) : w(w_), h(h_), px((size_t)w_ * h_, Rgb{0, 0, 0}) {}
    Rgb& at(int x, int y) { return px[(size_t)y * w + x]; }
};

uint8_t Byte(double v)
{
    return (uint8_t)std::lround(Clamp01(v) * 255.0);
}

void Put16(std::vector<uint8_t>& o, unsigned v)
{
    o.push_back(v & 255);
    o.push_back(v >> 8 & 255);
}
void Put32(std::vector<uint8_t>& o, uint32_t v)
{
    Put16(o, v & 0xFFFF);
    Put16(o, v >> 16);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0)
    {
        std::fprintf(stderr, "art_generate: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::printf("wrote %s (%zu bytes)\n", path.c_str(), data.size());
}

// 24-bit uncompressed BMP, bottom-up rows padded to four bytes.
void WriteBmp(const std::string& path, Image& img)
{
    size_t pitch = ((size_t)img.w * 3 + 3) & ~(size_t)3;
    std::vector<uint8_t> o;
    o.push_back('B');
    o.push_back('M');
    Put32(o, (uint32_t)(54 + pitch * img.h));
    Put32(o, 0);
    Put32(o, 54);
    Put32(o, 40);
    Put32(o, (uint32_t)img.w);
    Put32(o, (uint32_t)img.h);
    Put16(o, 1);
    Put16(o, 24);
    Put32(o, 0);
    Put32(o, (uint32_t)(pitch * img.h));
    Put32(o, 2835);
    Put32(o, 2835);
    Put32(o, 0);
    Put32(o, 0);
    for (int y = img.h - 1; y >= 0; y--)
    {
        size_t start = o.size();
        for (int x = 0; x < img.w; x++)
        {
            Rgb c = img.at(x, y);
            o.push_back(Byte(c.b));
            o.push_back(Byte(c.g));
            o.push_back(Byte(c.r));
        }
        while (o.size() - start < pitch)
            o.push_back(0);
    }
    WriteFile(path, o);
}

// ---------------------------------------------------------------------------------------------
// Sky shared by the background and the environment: colour for an elevation (0 horizon, 1
// zenith) and cloud cover at a point of the cloud layer.
// ---------------------------------------------------------------------------------------------
Rgb SkyColour(double elevation)
{
    Rgb horizon = Hex(0xC8DDF2), mid = Hex(0x6FA3DE), zenith = Hex(0x1E4FA8);
    double e = Clamp01(elevation);
    return e < 0.35 ? Mix(horizon, mid, Smooth(0, 0.35, e)) : Mix(mid, zenith, Smooth(0.35, 1, e));
}

// Clouds: coverage from fbm, lit from above (a lighter top, a grey base).
Rgb Clouds(Rgb sky, double u, double v, double density)
{
    double n = Fbm(u, v, 11, 6);
    double cover = Smooth(0.52 - 0.12 * density, 0.72 - 0.1 * density, n);
    if (cover <= 0)
        return sky;
    double shade = Fbm(u + 0.15, v - 0.25, 11, 6); // the sun side is where the noise falls off
    double lit = Clamp01(0.75 + (n - shade) * 3.0);
    Rgb cloud = Mix(Hex(0x9AA3B4), Hex(0xFFFFFF), lit);
    return Mix(sky, cloud, cover);
}

// Tree crowns along a line: height of the silhouette at horizontal position x (0..1 wraps
// when `period` is set), in units of the band height.
double TreeLine(double x, int seed, int period)
{
    double crowns = 0;
    // Round crowns of irregular size: the max of bumps placed at hashed positions.
    int cells = period > 0 ? period : 64;
    double cx = x * cells;
    int c0 = (int)std::floor(cx);
    for (int k = -2; k <= 2; k++)
    {
        int cell = c0 + k;
        int wrapped = period > 0 ? ((cell % period) + period) % period : cell;
        double centre = cell + 0.5 + (Hash(wrapped, 1, seed) - 0.5) * 0.8;
        double radius = 0.7 + Hash(wrapped, 2, seed) * 0.9;
        double height = 0.45 + Hash(wrapped, 3, seed) * 0.55;
        double d = (cx - centre) / radius;
        if (d * d < 1)
            crowns = std::fmax(crowns, height * std::sqrt(1 - d * d));
    }
    return crowns;
}

// ---------------------------------------------------------------------------------------------
// Background: sky, clouds, a line of trees and a ploughed field in perspective.
// ---------------------------------------------------------------------------------------------
void PaintBackground(Image& img)
{
    const double horizon = 0.60; // where the field meets the tree line (fraction of height)
    for (int y = 0; y < img.h; y++)
    {
        for (int x = 0; x < img.w; x++)
        {
            double u = (x + 0.5) / img.w, v = (y + 0.5) / img.h;
            // Sky with clouds drawn on a receding layer: nearer clouds (lower in the picture
            // are farther, so smaller) come out stretched.
            double elev = (horizon - v) / horizon;
            Rgb c = SkyColour(elev);
            double depth = 1.0 / (0.12 + elev);
            c = Clouds(c, u * 3.0 * std::sqrt(depth), depth * 1.4, 0.6 + 0.4 * elev);

            // Distant hills: a pale blue-green band just above the trees.
            double hill = horizon - 0.055 - 0.05 * Fbm(u * 3, 0.5, 41, 4);
            if (v > hill)
            {
                Rgb haze = Mix(Hex(0x7F9DB0), Hex(0x8DA9B8), Fbm(u * 20, v * 20, 42, 3));
                c = Mix(c, haze, Smooth(hill, hill + 0.004, v));
            }

            // The tree line: crowns over a dark band, lit from the upper left.
            double crown = TreeLine(u * 1.0, 5, 0) * 0.065 + 0.02 * Fbm(u * 30, 0.3, 6, 3);
            double treeTop = horizon + 0.01 - crown;
            if (v > treeTop && v < horizon + 0.025)
            {
                double leaf = Fbm(u * 60, v * 60, 7, 4);
                double inner = Clamp01((v - treeTop) / 0.07);
                Rgb dark = Hex(0x17331A), light = Hex(0x4E7A35);
                Rgb tree = Mix(light, dark, Clamp01(inner * 0.9 + (0.5 - leaf) * 0.9));
                c = Mix(c, tree, Smooth(treeTop, treeTop + 0.003, v));
            }

            // The field: furrows that converge towards a point on the horizon, colour bands
            // between neighbouring fields, grass and soil mottling, darker near the viewer.
            if (v >= horizon + 0.02)
            {
                double d = (v - horizon) / (1 - horizon); // 0 at the far edge
                double dist = 1.0 / (d + 0.03);           // distance along the ground
                double across = (u - 0.62) / (d + 0.03);  // lateral ground position
                double furrow = 0.5 + 0.5 * std::sin(across * 9.0);
                double patch = Fbm(across * 0.08 + 3, dist * 0.15, 21, 4);
                Rgb soil = Mix(Hex(0x7A5A32), Hex(0x9C7A44), patch);
                Rgb grass = Mix(Hex(0x5F8F2E), Hex(0x90B04A), Fbm(across * 0.3, dist * 0.6, 22, 4));
                double field = Smooth(0.45, 0.55, Fbm(across * 0.02, dist * 0.05, 23, 2));
                Rgb ground = Mix(grass, soil, field);
                ground = ground * (0.78 + 0.3 * furrow * Clamp01(d * 3));
                ground = ground * (0.85 + 0.3 * Fbm(u * 90, v * 90, 24, 3));
                double far = Smooth(0.25, 0.0, d); // haze near the horizon
                c = Mix(ground * (0.8 + 0.25 * (1 - d)), Hex(0x8FA39A), far * 0.5);
                // The edge of the tree band's shadow on the field.
                c = c * (1 - 0.35 * Smooth(0.06, 0.0, d));
            }
            img.at(x, y) = c;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Environment: what a direction in view space sees (y up, z ahead).
// ---------------------------------------------------------------------------------------------
Rgb Environment(double rx, double ry, double rz)
{
    double azimuth = std::atan2(rx, rz) / (2 * PI) + 0.5; // 0..1 around the viewer
    double elev = std::asin(std::fmax(-1.0, std::fmin(1.0, ry)));
    if (ry >= 0)
    {
        Rgb c = SkyColour(elev / (PI / 2));
        // Clouds on a flat layer above the viewer.
        double k = 1.0 / (ry + 0.15);
        c = Clouds(c, rx * k * 1.2 + 7, rz * k * 1.2 + 3, 0.5);
        // The sun, a hard bright disc with a warm halo, up and to the left behind the viewer.
        double sx = -0.45, sy = 0.62, sz = -0.64;
        double cosang = (rx * sx + ry * sy + rz * sz) / std::sqrt(sx * sx + sy * sy + sz * sz);
        double ang = std::acos(std::fmax(-1.0, std::fmin(1.0, cosang)));
        c = Mix(c, Hex(0xFFF6D8), Smooth(0.35, 0.0, ang) * 0.6);
        c = Mix(c, Hex(0xFFFFFF), Smooth(0.09, 0.06, ang));
        // Trees and hills on the horizon, all round.
        double hills = 0.05 + 0.06 * Fbm(azimuth * 6, 0.5, 31, 4, 6);
        if (elev < hills)
            c = Mix(c, Hex(0x6D8A9A), Smooth(hills, hills - 0.01, elev));
        double trees = 0.06 * TreeLine(azimuth, 33, 48) + 0.02;
        if (elev < trees)
        {
            double leaf = Fbm(azimuth * 300, elev * 80, 34, 3);
            Rgb tree = Mix(Hex(0x1C3A1E), Hex(0x3F6A2E), leaf);
            c = Mix(c, tree, Smooth(trees, trees - 0.006, elev));
        }
        return c;
    }
    // The ground: fields in patches of colour, with furrows, fading into haze at the horizon
    // and darker straight down.
    double k = 1.0 / (-ry + 0.02);
    double gx = rx * k + 1.3, gz = rz * k + 0.6; // no hedge straight ahead
    double fieldPick = Hash((int)std::floor(gx * 0.35 + 100), (int)std::floor(gz * 0.35 + 100), 51);
    Rgb fieldColour = fieldPick < 0.33   ? Hex(0x6C8C34)
                      : fieldPick < 0.66 ? Hex(0x8C6B3C)
                                         : Hex(0xA89A4E);
    double furrow = 0.5 + 0.5 * std::sin((fieldPick < 0.5 ? gx : gz) * 14);
    Rgb ground =
        fieldColour * (0.82 + 0.22 * furrow) * (0.8 + 0.4 * Fbm(gx * 0.7, gz * 0.7, 52, 4));
    // Hedges between fields.
    double fx = gx * 0.35 - std::floor(gx * 0.35), fz = gz * 0.35 - std::floor(gz * 0.35);
    double edge = std::fmin(std::fmin(fx, 1 - fx), std::fmin(fz, 1 - fz));
    ground = Mix(Hex(0x23401F), ground, Smooth(0.0, 0.05, edge));
    double depthDown = Clamp01(-elev / (PI / 2));
    ground = ground * (1.0 - 0.45 * depthDown);
    double haze = Smooth(0.18, 0.0, -elev);
    return Mix(ground, Hex(0x8E9C8C), haze * 0.7);
}

void PaintEnvironment(Image& img)
{
    // 3 x 3 samples per texel: the rim of the circle and the horizon stay smooth.
    const int S = 3;
    for (int y = 0; y < img.h; y++)
    {
        for (int x = 0; x < img.w; x++)
        {
            Rgb sum{0, 0, 0};
            for (int sy = 0; sy < S; sy++)
            {
                for (int sx = 0; sx < S; sx++)
                {
                    double nx = 2.0 * (x + (sx + 0.5) / S) / img.w - 1.0;
                    double ny = 2.0 * (y + (sy + 0.5) / S) / img.h - 1.0; // tv grows with ny
                    double r2 = nx * nx + ny * ny;
                    if (r2 >= 1.0)
                        continue;                     // black outside the circle
                    double nz = -std::sqrt(1.0 - r2); // the normal faces the viewer
                    // Reflect the view ray d = (0, 0, 1): r = d - 2 (d.n) n.
                    double dn = nz;
                    double rx = -2 * dn * nx, ry = -2 * dn * ny, rz = 1 - 2 * dn * nz;
                    double len = std::sqrt(rx * rx + ry * ry + rz * rz);
                    sum = sum + Environment(rx / len, ry / len, rz / len);
                }
            }
            img.at(x, y) = sum * (1.0 / (S * S));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Flare: a bright core, a soft round glow, four long thin rays and four short diagonal ones,
// all brought smoothly to black well inside the square so nothing adds at the edges.
// ---------------------------------------------------------------------------------------------
void PaintFlare(Image& img)
{
    double c = img.w / 2.0, rmax = img.w / 2.0 - 2;
    for (int y = 0; y < img.h; y++)
    {
        for (int x = 0; x < img.w; x++)
        {
            double dx = x + 0.5 - c, dy = y + 0.5 - c;
            double r = std::sqrt(dx * dx + dy * dy);
            double t = r / rmax;
            double window = Smooth(1.0, 0.75, t);
            double core = std::exp(-(r / 5.0) * (r / 5.0));
            double glow = 0.55 * std::exp(-(r / 16.0) * (r / 16.0)) + 0.18 * std::exp(-r / 26.0);
            double ray = 0;
            for (int k = 0; k < 4; k++)
            {
                double a = k * PI / 4;
                double along = dx * std::cos(a) + dy * std::sin(a);
                double across = -dx * std::sin(a) + dy * std::cos(a);
                double width = (k % 2 == 0 ? 0.8 : 0.6) + std::fabs(along) * 0.01;
                double reach = k % 2 == 0 ? 1.0 : 0.55;
                double fall = Clamp01(1 - std::fabs(along) / (rmax * reach));
                ray += (k % 2 == 0 ? 0.9 : 0.6) * std::exp(-(across / width) * (across / width)) *
                       fall * fall;
            }
            double v = Clamp01((core + glow + ray) * window);
            img.at(x, y) = Rgb{v, v, v};
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Icon: a chrome ball (the sphere map itself, shaded) with a twinkle at its highlight, on a
// transparent background. Palettised images with a 1-bit mask.
// ---------------------------------------------------------------------------------------------
struct IconPixel
{
    Rgb c;
    bool opaque;
};

std::vector<IconPixel> PaintIcon(int size, Image& env, Image& flare)
{
    std::vector<IconPixel> out((size_t)size * size);
    const int S = 4;
    for (int y = 0; y < size; y++)
    {
        for (int x = 0; x < size; x++)
        {
            Rgb sum{0, 0, 0};
            int inside = 0;
            for (int sy = 0; sy < S; sy++)
            {
                for (int sx = 0; sx < S; sx++)
                {
                    double nx = 2.0 * (x + (sx + 0.5) / S) / size - 1.0;
                    double ny = 1.0 - 2.0 * (y + (sy + 0.5) / S) / size; // up is up here
                    double r2 = nx * nx + ny * ny;
                    if (r2 >= 0.96)
                        continue;
                    inside++;
                    // The chrome reads the sphere map with tv = ny / 2 + 1/2.
                    int tx = (int)((nx * 0.5 + 0.5) * (env.w - 1));
                    int ty = (int)((ny * 0.5 + 0.5) * (env.h - 1));
                    Rgb c = env.at(tx, ty);
                    // Diffuse from the upper left and a highlight.
                    double nz = std::sqrt(std::fmax(0.0, 1 - r2));
                    double lx = -0.45, ly = 0.6, lz = 0.66;
                    double d = std::fmax(0.0, nx * lx + ny * ly + nz * lz);
                    c = c * (0.55 + 0.6 * d);
                    double hx = lx, hy = ly, hz = lz + 1;
                    double hl = std::sqrt(hx * hx + hy * hy + hz * hz);
                    double s = std::pow(std::fmax(0.0, (nx * hx + ny * hy + nz * hz) / hl), 60);
                    c = c + Rgb{s, s, s};
                    sum = sum + c;
                }
            }
            IconPixel& p = out[(size_t)y * size + x];
            p.opaque = inside * 2 >= S * S;
            p.c = inside ? sum * (1.0 / inside) : Rgb{0, 0, 0};
        }
    }
    // The twinkle, added over the highlight and allowed past the ball's edge.
    double cx = size * 0.36, cy = size * 0.30, half = size * 0.42;
    for (int y = 0; y < size; y++)
    {
        for (int x = 0; x < size; x++)
        {
            double fx = (x + 0.5 - (cx - half)) / (2 * half),
                   fy = (y + 0.5 - (cy - half)) / (2 * half);
            if (fx < 0 || fx >= 1 || fy < 0 || fy >= 1)
                continue;
            double v = flare.at((int)(fx * flare.w), (int)(fy * flare.h)).r;
            IconPixel& p = out[(size_t)y * size + x];
            if (v > 0.25)
            {
                p.c = (p.opaque ? p.c : Rgb{0, 0, 0}) + Rgb{v, v, v};
                p.opaque = true;
            }
            else if (p.opaque)
                p.c = p.c + Rgb{v, v, v};
        }
    }
    return out;
}

std::vector<Rgb> Palette16()
{
    static const unsigned vga[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                     0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                     0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    std::vector<Rgb> p;
    for (unsigned v : vga)
        p.push_back(Hex(v));
    return p;
}

// 6 x 7 x 6 colour cube and four greys.
std::vector<Rgb> Palette256()
{
    std::vector<Rgb> p;
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 7; g++)
            for (int b = 0; b < 6; b++)
                p.push_back({r / 5.0, g / 6.0, b / 5.0});
    for (int i = 1; i <= 4; i++)
        p.push_back({i / 5.0 - 0.1, i / 5.0 - 0.1, i / 5.0 - 0.1});
    return p;
}

int Nearest(const std::vector<Rgb>& pal, Rgb c)
{
    int best = 0;
    double bestD = 1e9;
    for (size_t i = 0; i < pal.size(); i++)
    {
        double dr = pal[i].r - c.r, dg = pal[i].g - c.g, db = pal[i].b - c.b;
        double d = dr * dr * 0.3 + dg * dg * 0.59 + db * db * 0.11;
        if (d < bestD)
        {
            bestD = d;
            best = (int)i;
        }
    }
    return best;
}

// One icon image: BITMAPINFOHEADER (height doubled), colour table, colour rows, AND mask.
// Quantised with Floyd-Steinberg error diffusion over the opaque pixels.
std::vector<uint8_t> IconImage(int size, int bpp, const std::vector<IconPixel>& pic)
{
    std::vector<Rgb> pal = bpp == 4 ? Palette16() : Palette256();
    std::vector<Rgb> work((size_t)size * size);
    for (size_t i = 0; i < work.size(); i++)
        work[i] = pic[i].c;
    std::vector<int> index((size_t)size * size, 0);
    for (int y = 0; y < size; y++)
    {
        for (int x = 0; x < size; x++)
        {
            size_t i = (size_t)y * size + x;
            if (!pic[i].opaque)
                continue;
            Rgb c{Clamp01(work[i].r), Clamp01(work[i].g), Clamp01(work[i].b)};
            int k = Nearest(pal, c);
            index[i] = k;
            Rgb err = c + pal[k] * -1.0;
            auto spread = [&](int dx, int dy, double w)
            {
                int nx = x + dx, ny = y + dy;
                if (nx < 0 || nx >= size || ny >= size)
                    return;
                work[(size_t)ny * size + nx] = work[(size_t)ny * size + nx] + err * w;
            };
            spread(1, 0, 7 / 16.0);
            spread(-1, 1, 3 / 16.0);
            spread(0, 1, 5 / 16.0);
            spread(1, 1, 1 / 16.0);
        }
    }
    size_t pitch = (((size_t)size * bpp + 31) / 32) * 4, maskPitch = (((size_t)size + 31) / 32) * 4;
    std::vector<uint8_t> o;
    Put32(o, 40);
    Put32(o, (uint32_t)size);
    Put32(o, (uint32_t)size * 2);
    Put16(o, 1);
    Put16(o, (unsigned)bpp);
    Put32(o, 0);
    Put32(o, (uint32_t)((pitch + maskPitch) * size));
    Put32(o, 0);
    Put32(o, 0);
    Put32(o, 0);
    Put32(o, 0);
    for (size_t i = 0; i < ((size_t)1 << bpp); i++)
    {
        Rgb c = i < pal.size() ? pal[i] : Rgb{0, 0, 0};
        o.push_back(Byte(c.b));
        o.push_back(Byte(c.g));
        o.push_back(Byte(c.r));
        o.push_back(0);
    }
    for (int y = size - 1; y >= 0; y--)
    {
        std::vector<uint8_t> row(pitch, 0);
        for (int x = 0; x < size; x++)
        {
            int k = index[(size_t)y * size + x];
            if (bpp == 8)
                row[x] = (uint8_t)k;
            else
                row[x / 2] |= (uint8_t)(k << ((1 - x % 2) * 4));
        }
        o.insert(o.end(), row.begin(), row.end());
    }
    for (int y = size - 1; y >= 0; y--)
    {
        std::vector<uint8_t> row(maskPitch, 0);
        for (int x = 0; x < size; x++)
            if (!pic[(size_t)y * size + x].opaque)
                row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
        o.insert(o.end(), row.begin(), row.end());
    }
    return o;
}

void WriteIcon(const std::string& path, Image& env, Image& flare)
{
    struct Entry
    {
        int size, bpp;
    };
    const Entry entries[] = {{16, 4}, {16, 8}, {32, 4}, {32, 8}, {48, 8}};
    std::vector<std::vector<uint8_t>> images;
    for (const Entry& e : entries)
        images.push_back(IconImage(e.size, e.bpp, PaintIcon(e.size, env, flare)));
    std::vector<uint8_t> o;
    Put16(o, 0);
    Put16(o, 1);
    Put16(o, 5);
    uint32_t offset = 6 + 16 * 5;
    for (size_t i = 0; i < images.size(); i++)
    {
        o.push_back((uint8_t)entries[i].size);
        o.push_back((uint8_t)entries[i].size);
        o.push_back(entries[i].bpp == 4 ? 16 : 0);
        o.push_back(0);
        Put16(o, 1);
        Put16(o, (unsigned)entries[i].bpp);
        Put32(o, (uint32_t)images[i].size());
        Put32(o, offset);
        offset += (uint32_t)images[i].size();
    }
    for (const auto& img : images)
        o.insert(o.end(), img.begin(), img.end());
    WriteFile(path, o);
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".";
    Image background(256, 256), env(256, 256), flare(128, 128);
    PaintBackground(background);
    PaintEnvironment(env);
    PaintFlare(flare);
    WriteBmp(dir + "/tex_background.bmp", background);
    WriteBmp(dir + "/tex_env.bmp", env);
    WriteBmp(dir + "/tex_flare.bmp", flare);
    WriteIcon(dir + "/glimmerine.ico", env, flare);
    return 0;
}
