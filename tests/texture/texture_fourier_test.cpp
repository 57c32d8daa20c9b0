// Fourier mipmaps written into the levels of real mipmapped surfaces.
#include "texture_fixture.h"

#include <math.h>

#include <complex>

namespace
{

// What a level's pixel should be, straight from the definition: the picture mirrored to a
// 2N x 2N plane, its spectrum by a direct DFT in double precision, the frequencies of the
// level (|k| < M in each direction) weighted by the low-pass filter of `order`, and the
// band-limited picture evaluated at the level's sample point.
struct FourierReference
{
    int N;
    std::vector<double> plane; // 2N x 2N

    // value(x, y) with y counted from the top of the picture.
    template <class F> FourierReference(int n, F value) : N(n), plane((size_t)4 * n * n)
    {
        const int L = 2 * N;
        auto R = [&](int s) { return s < 0 ? -1 - s : s >= N ? 2 * N - 1 - s : s; };
        for (int t = 0; t < L; t++)
            for (int c = 0; c < L; c++)
                plane[(size_t)t * L + c] = value(N - 1 - R(c - N / 2), N - 1 - R(t - N / 2));
    }

    double Level(int M, int order, int i, int p) const
    {
        const int L = 2 * N, Lp = 2 * M;
        const double twoPi = 6.283185307179586;
        const int yl = 3 * M / 2 - 1 - i, xl = 3 * M / 2 - 1 - p;
        std::complex<double> sum = 0;
        for (int k1 = -M + 1; k1 < M; k1++)
            for (int k2 = -M + 1; k2 < M; k2++)
            {
                double h = 1;
                if (order >= 2)
                {
                    const double r2 = (double)(k1 * k1 + k2 * k2) / ((double)Lp * Lp);
                    h = 1 - pow(2.0, order) * pow(r2, order / 2);
                    if (h <= 0)
                        continue;
                }
                std::complex<double> f = 0;
                for (int t = 0; t < L; t++)
                    for (int c = 0; c < L; c++)
                        f += plane[(size_t)t * L + c] *
                             std::polar(1.0, twoPi * (double)(k1 * t + k2 * c) / L);
                sum += h * f * std::polar(1.0, -twoPi * (double)(k1 * yl + k2 * xl) / Lp);
            }
        return sum.real() / ((double)L * L);
    }
};

} // namespace

class FourierTest : public TextureDeviceTest
{
  protected:
    DDPIXELFORMAT f8888 = Format8888();
    LPDIRECTDRAWSURFACE7 Chain(DWORD w, DWORD h, const DDPIXELFORMAT& pf)
    {
        return MakeSurface(w, h, pf, DDSCAPS_MIPMAP | DDSCAPS_COMPLEX);
    }
};

TEST_F(FourierTest, UniformPictureStaysUniformAtEveryLevelWithProgressLines)
{
    TestBitmap pic(8, 8), alpha(8, 8);
    pic.SetAll(200, 31, 7);
    for (LONG y = 0; y < 8; y++)
        for (LONG x = 0; x < 8; x++)
            alpha.Pixel(x, y)[2] = 129;
    LPDIRECTDRAWSURFACE7 t = Chain(8, 8, f8888);
    ASSERT_TRUE(t);
    for (int order : {0, 4, 14})
    {
        SCOPED_TRACE(order);
        ClearLog();
        EXPECT_TRUE(CreateFourierMipmapLevels(dev.dd, dev.device, &pic, &alpha, t, order));
        EXPECT_EQ(Log(), "Generating mipmap level : 0..1....2....3....\n");
        auto levels = MipLevels(t);
        ASSERT_EQ(levels.size(), 3u);
        for (auto s : levels)
        {
            DDSURFACEDESC2 d;
            memset(&d, 0, sizeof(d));
            d.dwSize = sizeof(d);
            s->GetSurfaceDesc(&d);
            std::vector<BYTE> b = ReadSurface(s, d.dwWidth * 4);
            for (size_t i = 0; i < b.size(); i += 4)
            {
                ASSERT_EQ(b[i], 7) << "order " << order;
                ASSERT_EQ(b[i + 1], 31);
                ASSERT_EQ(b[i + 2], 200);
                ASSERT_EQ(b[i + 3], 129);
            }
            s->Release();
        }
    }
    t->Release();
}

TEST_F(FourierTest, EveryLevelIsTheExactBandLimitedPicture)
{
    // Smooth but not separable, a different picture in each channel and in the alpha.
    auto red = [](int x, int y) { return 40.0 + 20 * x + 9 * y + 1.5 * x * y; };
    auto green = [](int x, int y) { return 128 + 90 * sin(0.7 * x) * cos(0.45 * y); };
    auto blue = [](int x, int y) { return (double)((x * 37 + y * 11) % 97) + 60; };
    auto opacity = [](int x, int y) { return 255.0 - 6 * (x + y); };
    struct Case
    {
        int N, order;
    } cases[] = {{8, 0}, {8, 6}, {16, 2}};
    for (const Case& c : cases)
    {
        const int N = c.N;
        TestBitmap pic(N, N), alpha(N, N);
        for (int y = 0; y < N; y++)
            for (int x = 0; x < N; x++)
            {
                pic.Set(x, N - 1 - y, (BYTE)red(x, y), (BYTE)green(x, y), (BYTE)blue(x, y));
                alpha.Pixel(x, N - 1 - y)[2] = (BYTE)opacity(x, y);
            }
        // The reference reads the bytes the picture holds.
        auto byteOf = [](auto f) { return [f](int x, int y) { return (double)(BYTE)f(x, y); }; };
        const FourierReference ref[4] = {
            {N, byteOf(red)}, {N, byteOf(green)}, {N, byteOf(blue)}, {N, byteOf(opacity)}};
        LPDIRECTDRAWSURFACE7 t = Chain(N, N, f8888);
        ASSERT_TRUE(t);
        EXPECT_TRUE(CreateFourierMipmapLevels(dev.dd, dev.device, &pic, &alpha, t, c.order));
        auto levels = MipLevels(t);
        for (size_t l = 0; l < levels.size(); l++)
        {
            const int M = N >> (l + 1);
            std::vector<BYTE> b = ReadSurface(levels[l], (DWORD)M * 4);
            const int byteOfChannel[4] = {2, 1, 0, 3}; // red, green, blue, alpha in B G R A
            for (int ch = 0; ch < 4; ch++)
                for (int i = 0; i < M; i++)
                    for (int p = 0; p < M; p++)
                    {
                        double want = ref[ch].Level(M, c.order, i, p);
                        want = want < 0 ? 0 : want > 255 ? 255 : want;
                        const int got = b[((size_t)i * M + p) * 4 + byteOfChannel[ch]];
                        ASSERT_NEAR(got, want, 0.52)
                            << "N " << N << " order " << c.order << " size " << M << " channel "
                            << ch << " row " << i << " pixel " << p;
                    }
            levels[l]->Release();
        }
        t->Release();
    }
}

TEST_F(FourierTest, ChannelsArePackedAsTheCopierPacksThem)
{
    // A uniform picture: every level holds the copier's top-level pixel, whatever the
    // channel widths (narrower, equal to or wider than 8 bits).
    const DDPIXELFORMAT formats[] = {Format565(), Format332(), Format4444(), Format8888(),
                                     Rgb(32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000)};
    TestBitmap pic(4, 4), alpha(4, 4);
    pic.SetAll(201, 77, 150);
    for (LONG y = 0; y < 4; y++)
        for (LONG x = 0; x < 4; x++)
            alpha.Pixel(x, y)[2] = 222;
    for (const DDPIXELFORMAT& pf : formats)
    {
        SCOPED_TRACE(pf.dwRGBBitCount);
        LPDIRECTDRAWSURFACE7 t = Chain(4, 4, pf);
        ASSERT_TRUE(t);
        EXPECT_TRUE(CopyBitmapToRGBASurface(t, &pic, &alpha));
        EXPECT_TRUE(CreateFourierMipmapLevels(dev.dd, dev.device, &pic, &alpha, t, 0));
        const DWORD bytes = pf.dwRGBBitCount / 8;
        const std::vector<BYTE> top = ReadSurface(t, bytes);
        auto levels = MipLevels(t);
        ASSERT_EQ(levels.size(), 2u);
        for (auto s : levels)
        {
            EXPECT_EQ(
                ReadSurface(s, bytes),
                std::vector<BYTE>(top.begin(), top.begin() + bytes * (s == levels[0] ? 2 : 1)))
                << pf.dwRGBBitCount << " bits, mask " << std::hex << pf.dwRBitMask;
            s->Release();
        }
        t->Release();
    }
}

TEST_F(FourierTest, LevelsSampleTheLastPixelOfEachBlock)
{
    // A horizontal ramp: value = column. Level 1's pixel p, away from the picture's edges,
    // is about 2p + 1 (the block's last pixel), not 2p + 0.5.
    const LONG N = 64;
    TestBitmap pic(N, N);
    for (LONG y = 0; y < N; y++)
        for (LONG x = 0; x < N; x++)
            pic.Set(x, y, (BYTE)x, (BYTE)x, (BYTE)x);
    LPDIRECTDRAWSURFACE7 t = Chain(N, N, f8888);
    ASSERT_TRUE(t);
    ASSERT_TRUE(CreateFourierMipmapLevels(dev.dd, dev.device, &pic, NULL, t, 0));
    auto levels = MipLevels(t);
    ASSERT_EQ(levels.size(), 6u);
    std::vector<BYTE> b = ReadSurface(levels[0], 32 * 4);
    for (int row : {4, 16, 27})
        for (int p = 6; p < 26; p++)
            EXPECT_NEAR(b[(size_t)row * 128 + p * 4 + 2], 2 * p + 1, 1)
                << "row " << row << " p " << p;
    for (auto s : levels)
        s->Release();
    t->Release();
}

TEST_F(FourierTest, TwoByTwoMakesOneLevel)
{
    TestBitmap pic(2, 2);
    pic.SetAll(10, 20, 30);
    pic.Set(0, 0, 250, 20, 30);
    LPDIRECTDRAWSURFACE7 t = Chain(2, 2, f8888);
    ASSERT_TRUE(t);
    ASSERT_TRUE(CreateFourierMipmapLevels(dev.dd, dev.device, &pic, NULL, t, 0));
    EXPECT_EQ(Log(), "Generating mipmap level : 0..1....\n");
    auto levels = MipLevels(t);
    ASSERT_EQ(levels.size(), 1u);
    std::vector<BYTE> b = ReadSurface(levels[0], 4);
    EXPECT_EQ(b[1], 20); // green is uniform
    EXPECT_GT(b[2], 10); // red has the one bright pixel mixed in
    levels[0]->Release();
    t->Release();
}

TEST_F(FourierTest, Refusals)
{
    TestBitmap pic(4, 4);
    struct Case
    {
        DWORD w, h;
        DDPIXELFORMAT pf;
        const char* line;
    } cases[] = {
        {1, 1, Format8888(),
         "CreateFourierMipmapLevels : No mipmap level needed for a texture size of 1\n"},
        {48, 48, Format8888(), "CreateFourierMipmapLevels : Texture size is not a power of 2\n"},
        {64, 32, Format8888(), "CreateFourierMipmapLevels : Mipmapping require SQUARE textures.\n"},
        {4096, 4096, Format332(), "CreateFourierMipmapLevels : Texture size too large.\n"},
    };
    for (const Case& c : cases)
    {
        LPDIRECTDRAWSURFACE7 t = MakeSurface(c.w, c.h, c.pf);
        ASSERT_TRUE(t) << c.w;
        ClearLog();
        EXPECT_FALSE(CreateFourierMipmapLevels(dev.dd, dev.device, &pic, NULL, t, 0));
        EXPECT_EQ(Log(), c.line);
        t->Release();
    }
    ClearLog();
    EXPECT_FALSE(
        CreateFourierMipmapLevels(dev.dd, NULL, &pic, NULL, (LPDIRECTDRAWSURFACE7)NULL, 0));
    EXPECT_EQ(Log(), "CreateFourierMipmapLevels : Invalid parameters.\n");
}

TEST_F(FourierTest, FailuresOnTheLevels)
{
    TestBitmap pic(4, 4);
    pic.SetAll(1, 2, 3);
    // A 24-bit surface is refused after level 1 was locked, and left unlocked.
    LPDIRECTDRAWSURFACE7 t24 = Chain(4, 4, Rgb(24, 0xFF0000, 0xFF00, 0xFF));
    ASSERT_TRUE(t24);
    EXPECT_FALSE(CreateFourierMipmapLevels(dev.dd, dev.device, &pic, NULL, t24, 0));
    EXPECT_EQ(
        Log(),
        "Generating mipmap level : 0..1...CreateFourierMipmapLevels : Unknown pixel format\n");
    auto levels = MipLevels(t24);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(ReadSurface(levels[0], 6).size(), 12u) << "level 1 was left locked";
    for (auto s : levels)
        s->Release();
    t24->Release();

    LPDIRECTDRAWSURFACE7 t = Chain(4, 4, f8888);
    ASSERT_TRUE(t);
    ClearLog();
    PlatformExtFailCall("IDirectDrawSurface7::GetAttachedSurface", DDERR_NOTFOUND, 1, 1);
    EXPECT_FALSE(CreateFourierMipmapLevels(dev.dd, dev.device, &pic, NULL, t, 0));
    EXPECT_EQ(Log(), "Generating mipmap level : 0..1....2CreateFourierMipmapLevels : Failed to get "
                     "mipmap level 2.\n");
    PlatformExtClearFaults();
    ClearLog();
    PlatformExtFailNext("IDirectDrawSurface7::Lock", DDERR_SURFACEBUSY);
    EXPECT_FALSE(CreateFourierMipmapLevels(dev.dd, dev.device, &pic, NULL, t, 0));
    EXPECT_EQ(Log(), "Generating mipmap level : 0..1...CreateFourierMipmapLevels : Failed to lock "
                     "texture surface\n");
    ClearLog();
    PlatformExtFailNext("IDirectDrawSurface7::GetSurfaceDesc", DDERR_GENERIC);
    EXPECT_FALSE(CreateFourierMipmapLevels(dev.dd, dev.device, &pic, NULL, t, 0));
    EXPECT_EQ(Log(), "CreateFourierMipmapLevels : GetSurfaceDesc() failed.\n");
    t->Release();
}
