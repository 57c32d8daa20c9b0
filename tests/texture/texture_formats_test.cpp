// Texture-format enumeration and choice on the platform's devices.
#include "texture_fixture.h"

class FormatTest : public TextureDeviceTest
{
};

TEST_F(FormatTest, ChoiceBeforeAnyEnumerationAndAfterAFailedOne)
{
    PlatformExtFailNext("IDirect3DDevice7::EnumTextureFormats", DDERR_GENERIC);
    EXPECT_EQ(D3DTTextureListFormats(dev.device), 0);
    EXPECT_EQ(Log(), "D3DTTextureListFormats : Enumeration of texture formats failed.");
    EXPECT_EQ(TextureFormatCount, -1);
    ClearLog();
    EXPECT_EQ(D3DTTextureBestOpaqueFormat(1), nullptr);
    EXPECT_EQ(D3DTTextureBestTranslucentFormat(0), nullptr);
    EXPECT_EQ(Log(), "D3DTTextureBestOpaqueFormat : Texture formats have not been enumerated "
                     "yet.\nPlease call D3DTTextureListFormats().\n"
                     "D3DTTextureBestTranslucentFormat : Texture formats have not been enumerated "
                     "yet.\nPlease call D3DTTextureListFormats().\n");
}

TEST_F(FormatTest, EnumerationLinesAndTable)
{
    ASSERT_EQ(D3DTTextureListFormats(dev.device), 1);
    // One line per format the device offers, in its order.
    const std::string want = "Enumerated texture Format : 565\n"
                             "Enumerated texture Format : 555\n"
                             "Enumerated texture Format : 5551\n"
                             "Enumerated texture Format : 4444\n"
                             "Enumerated texture Format : 332\n"
                             "Enumerated texture Format : 888\n"
                             "Enumerated texture Format : 8888\n"
                             "Enumerated texture Format : 888\n"
                             "Enumerated texture Format : 4-bit Palettised\n"
                             "Enumerated texture Format : 8-bit Palettised\n"
                             "Enumerated texture Format : Luminance 8\n"
                             "Enumerated texture Format : Luminance 88\n"
                             "Enumerated texture Format : Luminance 44\n"
                             "Enumerated texture Format : BumpMap 88\n"
                             "Enumerated texture Format : BumpMap 556\n"
                             "Enumerated texture Format : BumpMap 888\n"
                             "Enumerated texture Format : FOURCC YUY2 YUV format\n"
                             "Enumerated texture Format : FOURCC UYVY YUV format\n"
                             "Enumerated texture Format : FOURCC DXT1 compressed format\n"
                             "Enumerated texture Format : FOURCC DXT2 compressed format\n"
                             "Enumerated texture Format : FOURCC DXT3 compressed format\n"
                             "Enumerated texture Format : FOURCC DXT4 compressed format\n"
                             "Enumerated texture Format : FOURCC DXT5 compressed format\n";
    EXPECT_EQ(Log(), want);
    EXPECT_EQ(TextureFormatCount, 23);
    // Palettised entries keep widths 0; the luminance entry's red width is its luminance.
    EXPECT_EQ(TextureFormats[8].redBits, 0);
    EXPECT_EQ(TextureFormats[10].redBits, 8);
    EXPECT_EQ(TextureFormats[10].greenBits, 0);
    EXPECT_EQ(TextureFormats[2].alphaBits, 1);
}

TEST_F(FormatTest, TypicalChoices)
{
    ASSERT_EQ(D3DTTextureListFormats(dev.device), 1);
    ClearLog();
    // With the 16-bit limit: 565 beats 555; 4444 beats 1555 (8888 is too wide).
    DDPIXELFORMAT* opaque = D3DTTextureBestOpaqueFormat(1);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->dwRBitMask, 0xF800u);
    DDPIXELFORMAT* translucent = D3DTTextureBestTranslucentFormat(1);
    ASSERT_TRUE(translucent);
    EXPECT_EQ(translucent->dwRGBAlphaBitMask, 0xF000u);
    // Without it: the first of X8R8G8B8 and R8G8B8 (X8R8G8B8 is enumerated first), and A8R8G8B8.
    opaque = D3DTTextureBestOpaqueFormat(0);
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->dwRGBBitCount, 32u);
    EXPECT_EQ(opaque->dwFlags & DDPF_ALPHAPIXELS, 0u);
    translucent = D3DTTextureBestTranslucentFormat(0);
    ASSERT_TRUE(translucent);
    EXPECT_EQ(translucent->dwRGBAlphaBitMask, 0xFF000000u);
    EXPECT_EQ(Log(), "");
    // The results point into the table.
    EXPECT_EQ(translucent, &TextureFormats[6].pixelFormat);
}

TEST_F(FormatTest, NoCandidateGivesTheNoFormatLines)
{
    ASSERT_EQ(D3DTTextureListFormats(dev.device), 1);
    // Keep only what is neither RGB-opaque nor RGB-translucent: the palettised, luminance,
    // bump and FOURCC entries.
    int kept = 0;
    for (int i = 0; i < TextureFormatCount; i++)
        if (!(TextureFormats[i].pixelFormat.dwFlags & DDPF_RGB) ||
            (TextureFormats[i].pixelFormat.dwFlags & (DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)))
            TextureFormats[kept++] = TextureFormats[i];
    TextureFormatCount = kept;
    ClearLog();
    EXPECT_EQ(D3DTTextureBestOpaqueFormat(0), nullptr);
    EXPECT_EQ(D3DTTextureBestTranslucentFormat(0), nullptr);
    EXPECT_EQ(Log(), "D3DTTextureBestOpaqueFormat : No opaque format has been found\n"
                     "D3DTTextureBestTranslucentFormat : No translucent format has been found\n");
}
