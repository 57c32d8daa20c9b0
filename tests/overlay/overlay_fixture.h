// Test fixture of the text overlay: a headless DirectDraw object and a Direct3D device on an
// off-screen render target, plus image helpers for looking at and comparing frames.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform_ext.h"
#include "print3d_local.h"

struct OverlayDevice
{
    LPDIRECTDRAW7 dd = NULL;
    LPDIRECT3D7 d3d = NULL;
    LPDIRECTDRAWSURFACE7 target = NULL;
    LPDIRECTDRAWSURFACE7 zbuffer = NULL;
    LPDIRECT3DDEVICE7 device = NULL;
    DWORD width = 0, height = 0;

    // Creates everything; on failure returns FALSE and says what failed in `error`.
    BOOL Create(DWORD w, DWORD h, const GUID& deviceGuid, std::string* error);
    void Release();
};

// 24-bit RGB picture, rows top first.
struct Picture
{
    DWORD width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

BOOL ReadTarget(LPDIRECTDRAWSURFACE7 surface, Picture* out);
BOOL WriteBmp(const char* path, const Picture& pic);
BOOL WritePng(const char* path, const Picture& pic);
BOOL ReadPng(const char* path, Picture* out);

// Fills the whole render target with a colourful background: a vertical and horizontal gradient.
void DrawBackground(LPDIRECT3DDEVICE7 device, DWORD width, DWORD height);

class OverlayDeviceTest : public ::testing::Test
{
  protected:
    OverlayDevice dev;

    void SetUp() override;
    void TearDown() override;
    // (Re)creates the device at a size and initialises the overlay on it.
    void Open(DWORD w, DWORD h, const GUID& guid = IID_IDirect3DRGBDevice);
};
