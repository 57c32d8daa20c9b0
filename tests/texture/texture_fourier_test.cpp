// Fourier mipmaps written into the levels of real mipmapped surfaces.
#include "texture_fixture.h"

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
        ClearLog();
        ASSERT_TRUE(CreateFourierMipmapLevels(dev.dd, dev.device, &pic, &alpha, t, order));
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
    LPDIRECTDRAWSURFACE7 t24 = Chain(4, 4, RgbFormat(24, 0xFF0000, 0xFF00, 0xFF));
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
