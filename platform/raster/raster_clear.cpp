// raster_clear.cpp: clears and single-pixel reads of the colour and depth buffers.
#include <string.h>
#include "raster_internal.h"

void RasterClearColor(const RasterTarget* t, const RECT* r, D3DCOLOR c)
{
    DWORD red = RGBA_GETRED(c), green = RGBA_GETGREEN(c), blue = RGBA_GETBLUE(c);
    int w = r->right - r->left;
    if (w <= 0 || r->bottom <= r->top)
        return;
    int bytes = RasterColorBytes(t->colorFormat);
    for (LONG y = r->top; y < r->bottom; y++)
    {
        BYTE* row = t->color + (size_t)y * t->colorPitch + (size_t)r->left * bytes;
        switch (t->colorFormat)
        {
            case RASTER_COLOR_RGB565:
            {
                WORD v = (WORD)(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
                for (int x = 0; x < w; x++)
                    ((WORD*)row)[x] = v;
                break;
            }
            case RASTER_COLOR_RGB555:
            {
                WORD v = (WORD)(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3));
                for (int x = 0; x < w; x++)
                    ((WORD*)row)[x] = v;
                break;
            }
            case RASTER_COLOR_RGB888:
                for (int x = 0; x < w; x++)
                {
                    row[x * 3] = (BYTE)blue;
                    row[x * 3 + 1] = (BYTE)green;
                    row[x * 3 + 2] = (BYTE)red;
                }
                break;
            default:
                for (int x = 0; x < w; x++)
                    ((DWORD*)row)[x] = c & 0x00ffffffu;
                break;
        }
    }
}

void RasterClearDepth(const RasterTarget* t, const RECT* r, float z, BOOL clearDepth, DWORD stencil,
                      BOOL clearStencil)
{
    if (!t->depth || t->depthFormat == RASTER_DEPTH_NONE)
        return;
    int w = r->right - r->left;
    if (w <= 0 || r->bottom <= r->top)
        return;
    if (!(z > 0.0f))
        z = 0.0f;
    if (z > 1.0f)
        z = 1.0f;
    DWORD v = (DWORD)((double)z * RasterDepthMax(t->depthFormat) + 0.5);
    int bytes = RasterDepthBytes(t->depthFormat);
    for (LONG y = r->top; y < r->bottom; y++)
    {
        BYTE* row = t->depth + (size_t)y * t->depthPitch + (size_t)r->left * bytes;
        switch (t->depthFormat)
        {
            case RASTER_DEPTH_16:
                if (clearDepth)
                    for (int x = 0; x < w; x++)
                        ((WORD*)row)[x] = (WORD)v;
                break;
            case RASTER_DEPTH_24:
                if (clearDepth)
                    for (int x = 0; x < w; x++)
                    {
                        row[x * 3] = (BYTE)v;
                        row[x * 3 + 1] = (BYTE)(v >> 8);
                        row[x * 3 + 2] = (BYTE)(v >> 16);
                    }
                break;
            case RASTER_DEPTH_24S8:
                for (int x = 0; x < w; x++)
                {
                    DWORD old = ((DWORD*)row)[x];
                    DWORD d = clearDepth ? v << 8 : old & 0xffffff00u;
                    DWORD s = clearStencil ? (stencil & 0xffu) : old & 0xffu;
                    ((DWORD*)row)[x] = d | s;
                }
                break;
            default:
                if (clearDepth)
                    for (int x = 0; x < w; x++)
                        ((DWORD*)row)[x] = v;
                break;
        }
    }
}

DWORD RasterReadPixel(const RasterTarget* t, int x, int y)
{
    const BYTE* p =
        t->color + (size_t)y * t->colorPitch + (size_t)x * RasterColorBytes(t->colorFormat);
    switch (t->colorFormat)
    {
        case RASTER_COLOR_RGB565:
        {
            DWORD c = *(const WORD*)p;
            DWORD r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
            return 0xff000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) |
                   ((b << 3) | (b >> 2));
        }
        case RASTER_COLOR_RGB555:
        {
            DWORD c = *(const WORD*)p;
            DWORD r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
            return 0xff000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) |
                   ((b << 3) | (b >> 2));
        }
        case RASTER_COLOR_RGB888:
            return 0xff000000u | ((DWORD)p[2] << 16) | ((DWORD)p[1] << 8) | p[0];
        default:
            return *(const DWORD*)p | 0xff000000u;
    }
}

DWORD RasterReadDepth(const RasterTarget* t, int x, int y)
{
    const BYTE* p =
        t->depth + (size_t)y * t->depthPitch + (size_t)x * RasterDepthBytes(t->depthFormat);
    switch (t->depthFormat)
    {
        case RASTER_DEPTH_16:
            return *(const WORD*)p;
        case RASTER_DEPTH_24:
            return p[0] | (p[1] << 8) | ((DWORD)p[2] << 16);
        case RASTER_DEPTH_24S8:
            return *(const DWORD*)p >> 8;
        default:
            return *(const DWORD*)p;
    }
}
