// ddraw.h: the DirectDraw 7 subset this program uses: drivers, the DirectDraw object,
// surfaces, clippers and palettes, with the genuine names, values and signatures.
#pragma once

#include <windows.h>

// Forward declarations come first because the records and callback types below hold or pass
// pointers to these interfaces before their bodies appear. A pointer to an incomplete struct is
// enough there; calling a method needs the full definition further down.
struct IDirectDraw7;
struct IDirectDrawSurface7;
struct IDirectDrawClipper;
struct IDirectDrawPalette;
typedef IDirectDraw7* LPDIRECTDRAW7;
typedef IDirectDrawSurface7* LPDIRECTDRAWSURFACE7;
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;
typedef IDirectDrawPalette* LPDIRECTDRAWPALETTE;

// These lines declare the interface identifiers without storage. A program that refers to one must
// link exactly one definition of it, or the linker reports an unresolved symbol.
extern const IID IID_IDirectDraw7;
extern const IID IID_IDirectDrawSurface7;
extern const IID IID_IDirectDrawClipper;
extern const IID IID_IDirectDrawPalette;

#ifndef MAKEFOURCC
// Packs four characters into a DWORD with the first in the lowest byte, so on a little-endian
// machine the code reads in order in memory. The cast to BYTE comes before the widening so that a
// negative char cannot sign-extend into the higher bytes. The guard lets another header supply the
// same macro first.
#define MAKEFOURCC(c0, c1, c2, c3)                                                                 \
    ((DWORD)(BYTE)(c0) | ((DWORD)(BYTE)(c1) << 8) | ((DWORD)(BYTE)(c2) << 16) |                    \
     ((DWORD)(BYTE)(c3) << 24))
#endif
// Worked through the macro, 'D' 0x44, 'X' 0x58, 'T' 0x54 and '1' 0x31 give 0x31545844. The DXT
// codes differ only in the top byte, 0x31 to 0x35. They are compared with dwFourCC when dwFlags
// has DDPF_FOURCC.
#define FOURCC_DXT1 (MAKEFOURCC('D', 'X', 'T', '1'))
#define FOURCC_DXT2 (MAKEFOURCC('D', 'X', 'T', '2'))
#define FOURCC_DXT3 (MAKEFOURCC('D', 'X', 'T', '3'))
#define FOURCC_DXT4 (MAKEFOURCC('D', 'X', 'T', '4'))
#define FOURCC_DXT5 (MAKEFOURCC('D', 'X', 'T', '5'))

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------
typedef struct _DDCOLORKEY
{
    // Both ends belong to the range, and both are raw pixel values in the surface's own format,
    // not COLORREFs. A single key colour sets the two fields equal; a true range also needs
    // DDCKEY_COLORSPACE when the key is set.
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
} DDCOLORKEY, *LPDDCOLORKEY;

// The older one-DWORD form of the capability record. DDCAPS_DX7 still embeds it as ddsOldCaps, so
// its four bytes count towards that record's fixed size.
typedef struct _DDSCAPS
{
    DWORD dwCaps;
} DDSCAPS, *LPDDSCAPS;

// The DDSCAPS_ bits go in dwCaps and the DDSCAPS2_ bits in dwCaps2. The two sets reuse the same
// numbers, so a bit put in the wrong field silently means something else: 0x200 is
// DDSCAPS_PRIMARYSURFACE in one and DDSCAPS2_CUBEMAP in the other.
typedef struct _DDSCAPS2
{
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    union
    {
        DWORD dwCaps4;
        DWORD dwVolumeDepth;
    };
} DDSCAPS2, *LPDDSCAPS2;

// dwFlags decides which member of each union is meaningful, so read it before touching the masks.
// For a 16-bit 5-6-5 surface it has DDPF_RGB, with dwRGBBitCount 16 and masks 0xF800, 0x07E0 and
// 0x001F. Set dwSize to sizeof(DDPIXELFORMAT) before handing the record to DirectDraw.
typedef struct _DDPIXELFORMAT
{
    DWORD dwSize;
    DWORD dwFlags;
    // Meaningful when dwFlags has DDPF_FOURCC. The colour masks do not describe such a format, so
    // code that decodes pixels through the masks has to branch away from it first.
    DWORD dwFourCC;
    union
    {
        DWORD dwRGBBitCount;
        DWORD dwYUVBitCount;
        DWORD dwZBufferBitDepth;
        DWORD dwAlphaBitDepth;
        DWORD dwLuminanceBitCount;
        DWORD dwBumpBitCount;
        DWORD dwPrivateFormatBitCount;
    };
    union
    {
        DWORD dwRBitMask;
        DWORD dwYBitMask;
        // Shares storage with the red mask. With DDPF_ZBUFFER and DDPF_STENCILBUFFER this slot
        // holds a count of bits, while the depth and stencil masks sit in the green and blue
        // slots.
        DWORD dwStencilBitDepth;
        DWORD dwLuminanceBitMask;
        DWORD dwBumpDuBitMask;
        DWORD dwOperations;
    };
    union
    {
        DWORD dwGBitMask;
        DWORD dwUBitMask;
        DWORD dwZBitMask;
        DWORD dwBumpDvBitMask;
        // Two WORDs packed into the DWORD that otherwise holds the green mask, so writing either
        // one overwrites half of that mask.
        struct
        {
            WORD wFlipMSTypes;
            WORD wBltMSTypes;
        } MultiSampleCaps;
    };
    union
    {
        DWORD dwBBitMask;
        DWORD dwVBitMask;
        DWORD dwStencilBitMask;
        DWORD dwBumpLuminanceBitMask;
    };
    union
    {
        // The alpha mask counts when DDPF_ALPHAPIXELS is set alongside DDPF_RGB. For 8-8-8-8
        // pixels with alpha on top it is 0xFF000000; without the flag the top byte carries no
        // promised meaning.
        DWORD dwRGBAlphaBitMask;
        DWORD dwYUVAlphaBitMask;
        DWORD dwLuminanceAlphaBitMask;
        DWORD dwRGBZBitMask;
        DWORD dwYUVZBitMask;
    };
} DDPIXELFORMAT, *LPDDPIXELFORMAT;

// Used both to request a surface and to receive its description. Clear it and set dwSize to
// sizeof(DDSURFACEDESC2) before each use, because DirectDraw checks the size to recognise the
// record. On input a field is considered only if its DDSD_ bit is in dwFlags, so filling in a
// width without DDSD_WIDTH has no effect.
typedef struct _DDSURFACEDESC2
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    union
    {
        // The distance in bytes from one row to the next, which may exceed the width times the
        // bytes per pixel. Row y starts at lpSurface + y * lPitch: a 100-pixel, 16-bit row uses
        // 200 bytes, yet with a pitch of 256 row 2 starts at byte 512. Stepping by the width
        // instead would skew the image.
        LONG lPitch;
        // Replaces the pitch for block-compressed data, under DDSD_LINEARSIZE. A 256 by 256 DXT1
        // level has 64 by 64 blocks of 8 bytes, hence 32768 bytes; DXT2 to DXT5 use 16 bytes a
        // block, hence 65536.
        DWORD dwLinearSize;
    };
    union
    {
        // Counts the buffers behind the front one, so double buffering is 1 and triple buffering
        // is 2. The same slot is a volume's depth when DDSD_DEPTH is set.
        DWORD dwBackBufferCount;
        DWORD dwDepth;
    };
    union
    {
        // A surface's level count and a display mode's refresh rate share this DWORD. In a
        // description from mode enumeration it must be read as dwRefreshRate.
        DWORD dwMipMapCount;
        DWORD dwRefreshRate;
        DWORD dwSrcVBHandle;
    };
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    // After a successful Lock this points at the pixels, and it stays usable until the matching
    // Unlock. Do not keep it across frames, since the memory may move or be lost. It is also the
    // member that makes the record larger with 64-bit pointers.
    LPVOID lpSurface;
    union
    {
        DDCOLORKEY ddckCKDestOverlay;
        DWORD dwEmptyFaceColor;
    };
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    union
    {
        // DDSD_PIXELFORMAT selects this member and DDSD_FVF the other. The nested record has its
        // own dwSize, which has to be set separately from the outer one.
        DDPIXELFORMAT ddpfPixelFormat;
        DWORD dwFVF;
    };
    DDSCAPS2 ddsCaps;
    DWORD dwTextureStage;
} DDSURFACEDESC2, *LPDDSURFACEDESC2;

// Receives driver or emulation capabilities from GetCaps, with dwSize set beforehand. The
// unprefixed blit fields describe copies within video memory; the SVB, VSB, SSB and NLVB groups
// repeat them for system to video, video to system, system to system and non-local to local video
// memory. Support in one direction implies nothing about another.
typedef struct _DDCAPS_DX7
{
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwFXAlphaCaps;
    DWORD dwPalCaps;
    DWORD dwSVCaps;
    DWORD dwAlphaBltConstBitDepths;
    DWORD dwAlphaBltPixelBitDepths;
    DWORD dwAlphaBltSurfaceBitDepths;
    DWORD dwAlphaOverlayConstBitDepths;
    DWORD dwAlphaOverlayPixelBitDepths;
    DWORD dwAlphaOverlaySurfaceBitDepths;
    DWORD dwZBufferBitDepths;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwMaxVisibleOverlays;
    DWORD dwCurrVisibleOverlays;
    DWORD dwNumFourCCCodes;
    DWORD dwAlignBoundarySrc;
    DWORD dwAlignSizeSrc;
    DWORD dwAlignBoundaryDest;
    DWORD dwAlignSizeDest;
    DWORD dwAlignStrideAlign;
    // A bitmap of 256 raster operations, 32 to a DWORD. SRCCOPY has operation byte 0xCC, or 204:
    // 204 / 32 picks element 6 and the remainder picks bit 12. The other Rops arrays are indexed
    // the same way.
    DWORD dwRops[8];
    DDSCAPS ddsOldCaps;
    DWORD dwMinOverlayStretch;
    DWORD dwMaxOverlayStretch;
    DWORD dwMinLiveVideoStretch;
    DWORD dwMaxLiveVideoStretch;
    DWORD dwMinHwCodecStretch;
    DWORD dwMaxHwCodecStretch;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwReserved3;
    DWORD dwSVBCaps;
    DWORD dwSVBCKeyCaps;
    DWORD dwSVBFXCaps;
    DWORD dwSVBRops[8];
    DWORD dwVSBCaps;
    DWORD dwVSBCKeyCaps;
    DWORD dwVSBFXCaps;
    DWORD dwVSBRops[8];
    DWORD dwSSBCaps;
    DWORD dwSSBCKeyCaps;
    DWORD dwSSBFXCaps;
    DWORD dwSSBRops[8];
    DWORD dwMaxVideoPorts;
    DWORD dwCurrVideoPorts;
    DWORD dwSVBCaps2;
    DWORD dwNLVBCaps;
    DWORD dwNLVBCaps2;
    DWORD dwNLVBCKeyCaps;
    DWORD dwNLVBFXCaps;
    DWORD dwNLVBRops[8];
    DDSCAPS2 ddsCaps;
} DDCAPS_DX7, *LPDDCAPS_DX7;
// DDCAPS without a suffix means the DirectX 7 layout here, so sizeof(DDCAPS) is the right value
// for dwSize.
typedef DDCAPS_DX7 DDCAPS;
typedef DDCAPS* LPDDCAPS;

// Extra operands for Blt. Its flags choose which fields are used, so DDBLT_COLORFILL reads
// dwFillColor and DDBLT_ROP reads dwROP. Set dwSize to sizeof(DDBLTFX) first. The unions that hold
// surface pointers widen with 64-bit pointers, so the size must not be written as a constant.
typedef struct _DDBLTFX
{
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwROP;
    DWORD dwDDROP;
    DWORD dwRotationAngle;
    DWORD dwZBufferOpCode;
    DWORD dwZBufferLow;
    DWORD dwZBufferHigh;
    DWORD dwZBufferBaseDest;
    DWORD dwZDestConstBitDepth;
    union
    {
        DWORD dwZDestConst;
        LPDIRECTDRAWSURFACE7 lpDDSZBufferDest;
    };
    DWORD dwZSrcConstBitDepth;
    union
    {
        DWORD dwZSrcConst;
        LPDIRECTDRAWSURFACE7 lpDDSZBufferSrc;
    };
    DWORD dwAlphaEdgeBlendBitDepth;
    DWORD dwAlphaEdgeBlend;
    DWORD dwReserved;
    DWORD dwAlphaDestConstBitDepth;
    union
    {
        DWORD dwAlphaDestConst;
        LPDIRECTDRAWSURFACE7 lpDDSAlphaDest;
    };
    DWORD dwAlphaSrcConstBitDepth;
    union
    {
        DWORD dwAlphaSrcConst;
        LPDIRECTDRAWSURFACE7 lpDDSAlphaSrc;
    };
    union
    {
        // A raw pixel in the destination's format, not an RGB triple. Pure red is 0xF800 on a
        // 5-6-5 surface but 0x00FF0000 on an 8-8-8 one with red on top; on a palettized surface it
        // is an index.
        DWORD dwFillColor;
        DWORD dwFillDepth;
        DWORD dwFillPixel;
        LPDIRECTDRAWSURFACE7 lpDDSPattern;
    };
    DDCOLORKEY ddckDestColorkey;
    // Used in place of the source surface's stored key when Blt is given DDBLT_KEYSRCOVERRIDE;
    // DDBLT_KEYSRC uses the stored key instead.
    DDCOLORKEY ddckSrcColorkey;
} DDBLTFX, *LPDDBLTFX;

// ---------------------------------------------------------------------------------------------
// Callbacks
// ---------------------------------------------------------------------------------------------
typedef BOOL(FAR PASCAL* LPDDENUMCALLBACKEXA)(GUID FAR* lpGUID, LPSTR lpDriverDescription,
                                              LPSTR lpDriverName, LPVOID lpContext, HMONITOR hm);
// Return DDENUMRET_OK to continue or DDENUMRET_CANCEL to stop. Returning S_OK by habit stops after
// the first mode, because S_OK is 0, the cancel value. The description belongs to the enumeration,
// so copy what is needed before returning.
typedef HRESULT(FAR PASCAL* LPDDENUMMODESCALLBACK2)(LPDDSURFACEDESC2 lpDDSurfaceDesc,
                                                    LPVOID lpContext);
// In DirectDraw 7 the surface arrives with an added reference, so the callback must Release it
// whether or not it goes on. The return values are those of the mode callback.
typedef HRESULT(FAR PASCAL* LPDDENUMSURFACESCALLBACK7)(LPDIRECTDRAWSURFACE7 lpDDSurface,
                                                       LPDDSURFACEDESC2 lpDDSurfaceDesc,
                                                       LPVOID lpContext);

// ---------------------------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------------------------
HRESULT WINAPI DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA lpCallback, LPVOID lpContext,
                                      DWORD dwFlags);
// A null lpGuid selects the active display driver. DirectDraw 7 expects iid to be IID_IDirectDraw7
// and pUnkOuter to be null, as aggregation is not supported. On success the caller owns one
// reference and ends with Release.
HRESULT WINAPI DirectDrawCreateEx(GUID FAR* lpGuid, LPVOID* lplpDD, REFIID iid,
                                  IUnknown FAR* pUnkOuter);
// Maps to the ANSI version whether or not UNICODE is defined, so the callback's description and
// driver name are char strings.
#define DirectDrawEnumerateEx DirectDrawEnumerateExA

// ---------------------------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------------------------
struct IDirectDraw7 : public IUnknown
{
    // These methods follow the three of IUnknown in the virtual table, in declaration order.
    // Callers and implementing classes must be compiled against the same declaration, because
    // inserting or moving a method shifts the slots after it.
    virtual HRESULT STDMETHODCALLTYPE CreateClipper(DWORD dwFlags,
                                                    LPDIRECTDRAWCLIPPER FAR* lplpDDClipper,
                                                    IUnknown FAR* pUnkOuter) = 0;
    // lpDDColorArray supplies the initial entries and must cover the size chosen in dwFlags: 256
    // entries for DDPCAPS_8BIT, 16 for DDPCAPS_4BIT.
    virtual HRESULT STDMETHODCALLTYPE CreatePalette(DWORD dwFlags, LPPALETTEENTRY lpDDColorArray,
                                                    LPDIRECTDRAWPALETTE FAR* lplpDDPalette,
                                                    IUnknown FAR* pUnkOuter) = 0;
    // Needs a prior SetCooperativeLevel, or DirectDraw answers DDERR_NOCOOPERATIVELEVELSET. The
    // returned surface carries a reference for the caller. One call with DDSCAPS_COMPLEX can
    // create a whole flipping chain, whose attached buffers are then reached through
    // GetAttachedSurface.
    virtual HRESULT STDMETHODCALLTYPE CreateSurface(LPDDSURFACEDESC2 lpDDSurfaceDesc2,
                                                    LPDIRECTDRAWSURFACE7 FAR* lplpDDSurface,
                                                    IUnknown FAR* pUnkOuter) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    EnumDisplayModes(DWORD dwFlags, LPDDSURFACEDESC2 lpDDSurfaceDesc2, LPVOID lpContext,
                     LPDDENUMMODESCALLBACK2 lpEnumModesCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE FlipToGDISurface() = 0;
    // Either record may be left null when only the other is wanted; each one passed needs its own
    // dwSize set.
    virtual HRESULT STDMETHODCALLTYPE GetCaps(LPDDCAPS lpDDDriverCaps, LPDDCAPS lpDDHELCaps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplayMode(LPDDSURFACEDESC2 lpDDSurfaceDesc2) = 0;
    virtual HRESULT STDMETHODCALLTYPE RestoreDisplayMode() = 0;
    // Call this after creating the object and before creating surfaces, since it settles how the
    // program shares the screen. A full-screen exclusive program passes its top-level window.
    virtual HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hWnd, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBPP,
                                                     DWORD dwRefreshRate, DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitForVerticalBlank(DWORD dwFlags, HANDLE hEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAvailableVidMem(LPDDSCAPS2 lpDDSCaps2, LPDWORD lpdwTotal,
                                                         LPDWORD lpdwFree) = 0;
    // Gives lost surfaces their memory back but not their pixels, so the contents have to be
    // loaded or drawn again afterwards.
    virtual HRESULT STDMETHODCALLTYPE RestoreAllSurfaces() = 0;
    // Tells whether drawing can resume after a loss. DDERR_NOEXCLUSIVEMODE and
    // DDERR_EXCLUSIVEMODEALREADYSET mean wait and ask again; DDERR_WRONGMODE means the display
    // mode changed, so surfaces must be recreated rather than restored.
    virtual HRESULT STDMETHODCALLTYPE TestCooperativeLevel() = 0;
};

struct IDirectDrawSurface7 : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE
    AddAttachedSurface(LPDIRECTDRAWSURFACE7 lpDDSAttachedSurface) = 0;
    // A null rectangle means the whole surface, and rectangles of different sizes ask for
    // stretching. Right and bottom edges are exclusive, so 0, 0, 64, 32 covers 64 by 32 pixels. An
    // attached clipper limits what is written.
    virtual HRESULT STDMETHODCALLTYPE Blt(LPRECT lpDestRect, LPDIRECTDRAWSURFACE7 lpDDSrcSurface,
                                          LPRECT lpSrcRect, DWORD dwFlags, LPDDBLTFX lpDDBltFx) = 0;
    // Takes a destination corner rather than a rectangle, so it cannot stretch. It does not clip
    // either: with a clipper on the destination it fails with DDERR_BLTFASTCANTCLIP.
    virtual HRESULT STDMETHODCALLTYPE BltFast(DWORD dwX, DWORD dwY,
                                              LPDIRECTDRAWSURFACE7 lpDDSrcSurface, LPRECT lpSrcRect,
                                              DWORD dwTrans) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    DeleteAttachedSurface(DWORD dwFlags, LPDIRECTDRAWSURFACE7 lpDDSAttachedSurface) = 0;
    // Called on the front buffer. The surface objects keep their roles while the memory behind
    // them rotates, so the program goes on drawing through the same back-buffer pointer. After a
    // flip that buffer does not hold the frame just shown.
    virtual HRESULT STDMETHODCALLTYPE Flip(LPDIRECTDRAWSURFACE7 lpDDSurfaceTargetOverride,
                                           DWORD dwFlags) = 0;
    // Finds an attachment by capabilities, for example DDSCAPS_BACKBUFFER on a primary surface,
    // and returns DDERR_NOTFOUND if none matches. The result has an added reference that the
    // caller releases.
    virtual HRESULT STDMETHODCALLTYPE
    GetAttachedSurface(LPDDSCAPS2 lpDDSCaps, LPDIRECTDRAWSURFACE7 FAR* lplpDDAttachedSurface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBltStatus(DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCaps(LPDDSCAPS2 lpDDSCaps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClipper(LPDIRECTDRAWCLIPPER FAR* lplpDDClipper) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey) = 0;
    // Keeps the surface locked until ReleaseDC receives the same handle. Leaving the pair open
    // makes later blits and locks on the surface fail.
    virtual HRESULT STDMETHODCALLTYPE GetDC(HDC FAR* lphDC) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPalette(LPDIRECTDRAWPALETTE FAR* lplpDDPalette) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPixelFormat(LPDDPIXELFORMAT lpDDPixelFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSurfaceDesc(LPDDSURFACEDESC2 lpDDSurfaceDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsLost() = 0;
    // Pairs with Unlock, which takes the same rectangle, or null if the whole surface was locked.
    // With a rectangle, lpSurface points at its top-left pixel while lPitch is still the full
    // surface's row step. Do not blit or flip the surface between the two calls.
    virtual HRESULT STDMETHODCALLTYPE Lock(LPRECT lpDestRect, LPDDSURFACEDESC2 lpDDSurfaceDesc,
                                           DWORD dwFlags, HANDLE hEvent) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseDC(HDC hDC) = 0;
    // Reallocates this surface's memory after IsLost reports DDERR_SURFACELOST. Success says
    // nothing about the pixels, which must be drawn again.
    virtual HRESULT STDMETHODCALLTYPE Restore() = 0;
    // The surface holds its own reference to the clipper, so the caller may release its pointer
    // afterwards. Passing null detaches the current one.
    virtual HRESULT STDMETHODCALLTYPE SetClipper(LPDIRECTDRAWCLIPPER lpDDClipper) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetColorKey(DWORD dwFlags, LPDDCOLORKEY lpDDColorKey) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPalette(LPDIRECTDRAWPALETTE lpDDPalette) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unlock(LPRECT lpRect) = 0;
};

struct IDirectDrawClipper : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetHWnd(HWND FAR* lphWnd) = 0;
    // Ties the clip list to the window, so it follows the window's visible area as it moves or is
    // covered. This is what keeps a windowed program's blits to the primary surface from drawing
    // over other windows.
    virtual HRESULT STDMETHODCALLTYPE SetHWnd(DWORD dwFlags, HWND hWnd) = 0;
};

struct IDirectDrawPalette : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetCaps(LPDWORD lpdwCaps) = 0;
    // dwBase plus dwNumEntries must stay within the palette, and lpEntries needs room for
    // dwNumEntries records. SetEntries has the same rule: start 10 and count 236 touch entries 10
    // to 245.
    virtual HRESULT STDMETHODCALLTYPE GetEntries(DWORD dwFlags, DWORD dwBase, DWORD dwNumEntries,
                                                 LPPALETTEENTRY lpEntries) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEntries(DWORD dwFlags, DWORD dwStartingEntry,
                                                 DWORD dwCount, LPPALETTEENTRY lpEntries) = 0;
};

// ---------------------------------------------------------------------------------------------
// Flags
// ---------------------------------------------------------------------------------------------
#define DDENUM_ATTACHEDSECONDARYDEVICES 0x00000001L
#define DDENUM_DETACHEDSECONDARYDEVICES 0x00000002L
#define DDENUM_NONDISPLAYDEVICES 0x00000004L

// Zero stops and non-zero continues. These are the reverse of what the HRESULT names suggest, as
// DDENUMRET_OK equals S_FALSE.
#define DDENUMRET_CANCEL 0
#define DDENUMRET_OK 1

// With this bit, modes that differ only in refresh rate are reported separately; without it they
// are merged into one.
#define DDEDM_REFRESHRATES 0x00000001L
#define DDEDM_STANDARDVGAMODES 0x00000002L

#define DDSDM_STANDARDVGAMODE 0x00000001L

// Not flag bits for a DWORD parameter: either value is cast to a GUID pointer and passed as lpGuid
// to DirectDrawCreateEx, in place of a real driver identifier.
#define DDCREATE_HARDWAREONLY 0x00000001L
#define DDCREATE_EMULATIONONLY 0x00000002L

// Surface description fields
#define DDSD_CAPS 0x00000001l
#define DDSD_HEIGHT 0x00000002l
#define DDSD_WIDTH 0x00000004l
#define DDSD_PITCH 0x00000008l
#define DDSD_BACKBUFFERCOUNT 0x00000020l
#define DDSD_ZBUFFERBITDEPTH 0x00000040l
#define DDSD_ALPHABITDEPTH 0x00000080l
#define DDSD_LPSURFACE 0x00000800l
#define DDSD_PIXELFORMAT 0x00001000l
#define DDSD_CKDESTOVERLAY 0x00002000l
#define DDSD_CKDESTBLT 0x00004000l
#define DDSD_CKSRCOVERLAY 0x00008000l
#define DDSD_CKSRCBLT 0x00010000l
#define DDSD_MIPMAPCOUNT 0x00020000l
#define DDSD_REFRESHRATE 0x00040000l
#define DDSD_LINEARSIZE 0x00080000l
#define DDSD_TEXTURESTAGE 0x00100000l
#define DDSD_FVF 0x00200000l
#define DDSD_SRCVBHANDLE 0x00400000l
#define DDSD_DEPTH 0x00800000l
// Bit 0 is clear in this mask, so it does not include DDSD_CAPS; code that wants the capabilities
// too has to add that bit.
#define DDSD_ALL 0x00fff9eel

// Surface capabilities
#define DDSCAPS_RESERVED1 0x00000001l
#define DDSCAPS_ALPHA 0x00000002l
#define DDSCAPS_BACKBUFFER 0x00000004l
#define DDSCAPS_COMPLEX 0x00000008l
#define DDSCAPS_FLIP 0x00000010l
#define DDSCAPS_FRONTBUFFER 0x00000020l
#define DDSCAPS_OFFSCREENPLAIN 0x00000040l
#define DDSCAPS_OVERLAY 0x00000080l
#define DDSCAPS_PALETTE 0x00000100l
// The visible screen surface. Its size and format come from the display mode, so a request for it
// does not supply width, height or pixel format.
#define DDSCAPS_PRIMARYSURFACE 0x00000200l
#define DDSCAPS_RESERVED3 0x00000400l
// Excludes DDSCAPS_VIDEOMEMORY. If a request names neither, DirectDraw picks the placement, and
// GetCaps on the new surface tells which was chosen.
#define DDSCAPS_SYSTEMMEMORY 0x00000800l
#define DDSCAPS_TEXTURE 0x00001000l
#define DDSCAPS_3DDEVICE 0x00002000l
#define DDSCAPS_VIDEOMEMORY 0x00004000l
#define DDSCAPS_VISIBLE 0x00008000l
#define DDSCAPS_WRITEONLY 0x00010000l
#define DDSCAPS_ZBUFFER 0x00020000l
#define DDSCAPS_OWNDC 0x00040000l
#define DDSCAPS_LIVEVIDEO 0x00080000l
#define DDSCAPS_HWCODEC 0x00100000l
#define DDSCAPS_MODEX 0x00200000l
#define DDSCAPS_MIPMAP 0x00400000l
#define DDSCAPS_RESERVED2 0x00800000l
#define DDSCAPS_ALLOCONLOAD 0x04000000l
#define DDSCAPS_VIDEOPORT 0x08000000l
// The local and non-local bits refine DDSCAPS_VIDEOMEMORY and are requested together with it, not
// in place of it.
#define DDSCAPS_LOCALVIDMEM 0x10000000l
#define DDSCAPS_NONLOCALVIDMEM 0x20000000l
#define DDSCAPS_STANDARDVGAMODE 0x40000000l
#define DDSCAPS_OPTIMIZED 0x80000000l

#define DDSCAPS2_HARDWAREDEINTERLACE 0x00000002L
#define DDSCAPS2_HINTDYNAMIC 0x00000004L
#define DDSCAPS2_HINTSTATIC 0x00000008L
// Hands texture placement to a manager, so it must not be combined with the explicit system-memory
// or video-memory bits.
#define DDSCAPS2_TEXTUREMANAGE 0x00000010L
#define DDSCAPS2_OPAQUE 0x00000080L
#define DDSCAPS2_HINTANTIALIASING 0x00000100L
#define DDSCAPS2_CUBEMAP 0x00000200L
#define DDSCAPS2_CUBEMAP_POSITIVEX 0x00000400L
#define DDSCAPS2_CUBEMAP_NEGATIVEX 0x00000800L
#define DDSCAPS2_CUBEMAP_POSITIVEY 0x00001000L
#define DDSCAPS2_CUBEMAP_NEGATIVEY 0x00002000L
#define DDSCAPS2_CUBEMAP_POSITIVEZ 0x00004000L
#define DDSCAPS2_CUBEMAP_NEGATIVEZ 0x00008000L
// The six face bits add up to 0xFC00. DDSCAPS2_CUBEMAP, 0x200, is not among them and must be
// added, so a request for a full cube carries 0xFE00 in dwCaps2.
#define DDSCAPS2_CUBEMAP_ALLFACES                                                                  \
    (DDSCAPS2_CUBEMAP_POSITIVEX | DDSCAPS2_CUBEMAP_NEGATIVEX | DDSCAPS2_CUBEMAP_POSITIVEY |        \
     DDSCAPS2_CUBEMAP_NEGATIVEY | DDSCAPS2_CUBEMAP_POSITIVEZ | DDSCAPS2_CUBEMAP_NEGATIVEZ)
#define DDSCAPS2_MIPMAPSUBLEVEL 0x00010000L
#define DDSCAPS2_D3DTEXTUREMANAGE 0x00020000L
#define DDSCAPS2_DONOTPERSIST 0x00040000L
#define DDSCAPS2_STEREOSURFACELEFT 0x00080000L

// Pixel format flags
#define DDPF_ALPHAPIXELS 0x00000001l
#define DDPF_ALPHA 0x00000002l
#define DDPF_FOURCC 0x00000004l
#define DDPF_PALETTEINDEXED4 0x00000008l
#define DDPF_PALETTEINDEXEDTO8 0x00000010l
// Comes together with DDPF_RGB, so a test for DDPF_RGB alone also accepts palettized surfaces.
// Check for the index bits before using the colour masks.
#define DDPF_PALETTEINDEXED8 0x00000020l
#define DDPF_RGB 0x00000040l
#define DDPF_COMPRESSED 0x00000080l
#define DDPF_RGBTOYUV 0x00000100l
#define DDPF_YUV 0x00000200l
#define DDPF_ZBUFFER 0x00000400l
#define DDPF_PALETTEINDEXED1 0x00000800l
#define DDPF_PALETTEINDEXED2 0x00001000l
#define DDPF_ZPIXELS 0x00002000l
#define DDPF_STENCILBUFFER 0x00004000l
#define DDPF_ALPHAPREMULT 0x00008000l
#define DDPF_LUMINANCE 0x00020000l
#define DDPF_BUMPLUMINANCE 0x00040000l
#define DDPF_BUMPDUDV 0x00080000l

// Bit depths
#define DDBD_1 0x00004000l
// The bits run against the depths: each larger depth in this group has a lower bit, from 0x4000
// for 1 bit to 0x100 for 32. Depth masks therefore cannot be compared by size to find the deepest.
#define DDBD_2 0x00002000l
#define DDBD_4 0x00001000l
#define DDBD_8 0x00000800l
#define DDBD_16 0x00000400l
#define DDBD_24 0X00000200l
#define DDBD_32 0x00000100l

// Cooperative levels
#define DDSCL_FULLSCREEN 0x00000001l
#define DDSCL_ALLOWREBOOT 0x00000002l
#define DDSCL_NOWINDOWCHANGES 0x00000004l
#define DDSCL_NORMAL 0x00000008l
// Exclusive mode needs DDSCL_FULLSCREEN with it, and DDSCL_NORMAL cannot be combined with either.
#define DDSCL_EXCLUSIVE 0x00000010l
#define DDSCL_ALLOWMODEX 0x00000040l
#define DDSCL_SETFOCUSWINDOW 0x00000080l
#define DDSCL_SETDEVICEWINDOW 0x00000100l
#define DDSCL_CREATEDEVICEWINDOW 0x00000200l
#define DDSCL_MULTITHREADED 0x00000400l
// A promise that the program keeps the floating-point unit set up for Direct3D, which then need
// not switch it. DDSCL_FPUPRESERVE asks for the opposite: Direct3D saves and restores the state
// itself, at some cost per call.
#define DDSCL_FPUSETUP 0x00000800l
#define DDSCL_FPUPRESERVE 0x00001000l

// Blt
#define DDBLT_ALPHADEST 0x00000001l
#define DDBLT_ALPHASRC 0x00000100l
#define DDBLT_ASYNC 0x00000200l
#define DDBLT_COLORFILL 0x00000400l
#define DDBLT_DDFX 0x00000800l
#define DDBLT_DDROPS 0x00001000l
#define DDBLT_KEYDEST 0x00002000l
#define DDBLT_KEYDESTOVERRIDE 0x00004000l
#define DDBLT_KEYSRC 0x00008000l
#define DDBLT_KEYSRCOVERRIDE 0x00010000l
#define DDBLT_ROP 0x00020000l
#define DDBLT_ROTATIONANGLE 0x00040000l
#define DDBLT_ZBUFFER 0x00080000l
#define DDBLT_WAIT 0x01000000l
#define DDBLT_DEPTHFILL 0x02000000l
// Makes a busy blitter return DDERR_WASSTILLDRAWING at once, with nothing drawn, so the caller
// must be ready to retry. DDBLT_WAIT keeps trying instead.
#define DDBLT_DONOTWAIT 0x08000000l

// BltFast has its own flag set, and the DDBLT_ values do not carry over: waiting is 0x10 here but
// 0x01000000 for Blt.
#define DDBLTFAST_NOCOLORKEY 0x00000000
#define DDBLTFAST_SRCCOLORKEY 0x00000001
#define DDBLTFAST_DESTCOLORKEY 0x00000002
#define DDBLTFAST_WAIT 0x00000010
#define DDBLTFAST_DONOTWAIT 0x00000020

// Flip
#define DDFLIP_WAIT 0x00000001L
#define DDFLIP_EVEN 0x00000002L
#define DDFLIP_ODD 0x00000004L
#define DDFLIP_NOVSYNC 0x00000008L
#define DDFLIP_STEREO 0x00000010L
#define DDFLIP_DONOTWAIT 0x00000020L
// The intervals are numbers in the top byte, not independent bits. INTERVAL3, 0x03000000, contains
// the bit of INTERVAL2, so compare the masked byte rather than testing with a bitwise and.
#define DDFLIP_INTERVAL2 0x02000000L
#define DDFLIP_INTERVAL3 0x03000000L
#define DDFLIP_INTERVAL4 0x04000000L

// Lock
#define DDLOCK_SURFACEMEMORYPTR 0x00000000L
// DDLOCK_SURFACEMEMORYPTR is zero and so cannot be tested for; it just names the default.
// DDLOCK_WAIT makes Lock retry while the surface is busy.
#define DDLOCK_WAIT 0x00000001L
#define DDLOCK_EVENT 0x00000002L
#define DDLOCK_READONLY 0x00000010L
#define DDLOCK_WRITEONLY 0x00000020L
#define DDLOCK_NOSYSLOCK 0x00000800L
#define DDLOCK_NOOVERWRITE 0x00001000L
#define DDLOCK_DISCARDCONTENTS 0x00002000L
// The same bit as DDLOCK_DISCARDCONTENTS, so the two names are interchangeable. The old contents
// may be gone after such a lock, and the caller must write all that it needs.
#define DDLOCK_OKTOSWAP 0x00002000L
#define DDLOCK_DONOTWAIT 0x00004000L

// WaitForVerticalBlank
#define DDWAITVB_BLOCKBEGIN 0x00000001l
#define DDWAITVB_BLOCKBEGINEVENT 0x00000002l
#define DDWAITVB_BLOCKEND 0x00000004l

// GetBltStatus / GetFlipStatus
#define DDGBS_CANBLT 0x00000001l
#define DDGBS_ISBLTDONE 0x00000002l
// The flip queries reuse the values of the blit queries, so the method called, not the number,
// tells which question is asked.
#define DDGFS_CANFLIP 0x00000001l
#define DDGFS_ISFLIPDONE 0x00000002l

// Colour keys
#define DDCKEY_COLORSPACE 0x00000001l
#define DDCKEY_DESTBLT 0x00000002l
#define DDCKEY_DESTOVERLAY 0x00000004l
#define DDCKEY_SRCBLT 0x00000008l
#define DDCKEY_SRCOVERLAY 0x00000010l

// Palettes
#define DDPCAPS_4BIT 0x00000001l
#define DDPCAPS_8BITENTRIES 0x00000002l
#define DDPCAPS_8BIT 0x00000004l
// Has no bits set, so adding it to other palette flags changes nothing.
#define DDPCAPS_INITIALIZE 0x00000000l
#define DDPCAPS_PRIMARYSURFACE 0x00000010l
#define DDPCAPS_PRIMARYSURFACELEFT 0x00000020l
#define DDPCAPS_ALLOW256 0x00000040l
#define DDPCAPS_VSYNC 0x00000080l
#define DDPCAPS_1BIT 0x00000100l
#define DDPCAPS_2BIT 0x00000200l
#define DDPCAPS_ALPHA 0x00000400l

// Driver capabilities
#define DDCAPS_3D 0x00000001l
#define DDCAPS_BLT 0x00000040l
#define DDCAPS_BLTQUEUE 0x00000080l
#define DDCAPS_BLTFOURCC 0x00000100l
#define DDCAPS_BLTSTRETCH 0x00000200l
#define DDCAPS_GDI 0x00000400l
#define DDCAPS_OVERLAY 0x00000800l
#define DDCAPS_PALETTE 0x00008000l
#define DDCAPS_COLORKEY 0x00400000l
#define DDCAPS_ALPHA 0x00800000l
#define DDCAPS_COLORKEYHWASSIST 0x01000000l
#define DDCAPS_NOHARDWARE 0x02000000l
#define DDCAPS_BLTCOLORFILL 0x04000000l
#define DDCAPS_BANKSWITCHED 0x08000000l
#define DDCAPS_BLTDEPTHFILL 0x10000000l
#define DDCAPS_CANCLIP 0x20000000l
#define DDCAPS_CANCLIPSTRETCHED 0x40000000l
#define DDCAPS_CANBLTSYSMEM 0x80000000l

#define DDCAPS2_CERTIFIED 0x00000001l
#define DDCAPS2_NO2DDURING3DSCENE 0x00000002l
#define DDCAPS2_NONLOCALVIDMEM 0x00000200l
// Says that the NLVB fields of DDCAPS_DX7 describe non-local copies; without it those fields are
// not to be relied on.
#define DDCAPS2_NONLOCALVIDMEMCAPS 0x00000400l
#define DDCAPS2_NOPAGELOCKREQUIRED 0x00000800l
#define DDCAPS2_WIDESURFACES 0x00001000l
#define DDCAPS2_COPYFOURCC 0x00008000l
#define DDCAPS2_PRIMARYGAMMA 0x00020000l
#define DDCAPS2_CANRENDERWINDOWED 0x00080000l
#define DDCAPS2_CANCALIBRATEGAMMA 0x00100000l
#define DDCAPS2_FLIPINTERVAL 0x00200000l
#define DDCAPS2_FLIPNOVSYNC 0x00400000l
#define DDCAPS2_CANMANAGETEXTURE 0x00800000l
#define DDCAPS2_TEXMANINNONLOCALVIDMEM 0x01000000l
#define DDCAPS2_STEREO 0x02000000l
#define DDCAPS2_SYSTONONLOCAL_AS_SYSTOLOCAL 0x04000000l

// ---------------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------------
#define _FACDD 0x876
// Builds a failure code from severity 1, the facility and the decimal code. DDERR_SURFACELOST is
// 450, or 0x1C2, which gives 0x887601C2. With severity 1 the value is negative, so FAILED catches
// it.
#define MAKE_DDHRESULT(code) MAKE_HRESULT(1, _FACDD, code)

#define DD_OK S_OK
// A success code: SUCCEEDED accepts it just like DD_OK, so code that must tell the two apart has
// to compare the value itself.
#define DD_FALSE S_FALSE

#define DDERR_ALREADYINITIALIZED MAKE_DDHRESULT(5)
#define DDERR_CANNOTATTACHSURFACE MAKE_DDHRESULT(10)
#define DDERR_CANNOTDETACHSURFACE MAKE_DDHRESULT(20)
#define DDERR_CURRENTLYNOTAVAIL MAKE_DDHRESULT(40)
#define DDERR_EXCEPTION MAKE_DDHRESULT(55)
// An alias of a common COM code, as are INVALIDPARAMS, OUTOFMEMORY, UNSUPPORTED and
// NOTINITIALIZED. These lie outside the DirectDraw facility, so a facility test misses them, and a
// switch cannot have a case for both names.
#define DDERR_GENERIC E_FAIL
#define DDERR_HEIGHTALIGN MAKE_DDHRESULT(90)
#define DDERR_INCOMPATIBLEPRIMARY MAKE_DDHRESULT(95)
#define DDERR_INVALIDCAPS MAKE_DDHRESULT(100)
#define DDERR_INVALIDCLIPLIST MAKE_DDHRESULT(110)
#define DDERR_INVALIDMODE MAKE_DDHRESULT(120)
#define DDERR_INVALIDOBJECT MAKE_DDHRESULT(130)
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_INVALIDPIXELFORMAT MAKE_DDHRESULT(145)
#define DDERR_INVALIDRECT MAKE_DDHRESULT(150)
#define DDERR_LOCKEDSURFACES MAKE_DDHRESULT(160)
#define DDERR_NO3D MAKE_DDHRESULT(170)
#define DDERR_NOALPHAHW MAKE_DDHRESULT(180)
#define DDERR_NOCLIPLIST MAKE_DDHRESULT(205)
#define DDERR_NOCOLORCONVHW MAKE_DDHRESULT(210)
#define DDERR_NOCOOPERATIVELEVELSET MAKE_DDHRESULT(212)
#define DDERR_NOCOLORKEY MAKE_DDHRESULT(215)
#define DDERR_NOCOLORKEYHW MAKE_DDHRESULT(220)
#define DDERR_NODIRECTDRAWSUPPORT MAKE_DDHRESULT(222)
#define DDERR_NOEXCLUSIVEMODE MAKE_DDHRESULT(225)
#define DDERR_NOFLIPHW MAKE_DDHRESULT(230)
#define DDERR_NOGDI MAKE_DDHRESULT(240)
#define DDERR_NOMIRRORHW MAKE_DDHRESULT(250)
#define DDERR_NOTFOUND MAKE_DDHRESULT(255)
#define DDERR_NOOVERLAYHW MAKE_DDHRESULT(260)
#define DDERR_NORASTEROPHW MAKE_DDHRESULT(280)
#define DDERR_NOROTATIONHW MAKE_DDHRESULT(290)
#define DDERR_NOSTRETCHHW MAKE_DDHRESULT(310)
#define DDERR_NOT4BITCOLOR MAKE_DDHRESULT(316)
#define DDERR_NOT4BITCOLORINDEX MAKE_DDHRESULT(317)
#define DDERR_NOT8BITCOLOR MAKE_DDHRESULT(320)
#define DDERR_NOTEXTUREHW MAKE_DDHRESULT(330)
#define DDERR_NOVSYNCHW MAKE_DDHRESULT(335)
#define DDERR_NOZBUFFERHW MAKE_DDHRESULT(340)
#define DDERR_NOZOVERLAYHW MAKE_DDHRESULT(350)
#define DDERR_OUTOFCAPS MAKE_DDHRESULT(360)
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_OUTOFVIDEOMEMORY MAKE_DDHRESULT(380)
#define DDERR_PALETTEBUSY MAKE_DDHRESULT(387)
#define DDERR_COLORKEYNOTSET MAKE_DDHRESULT(400)
#define DDERR_SURFACEALREADYATTACHED MAKE_DDHRESULT(410)
#define DDERR_SURFACEALREADYDEPENDENT MAKE_DDHRESULT(420)
#define DDERR_SURFACEBUSY MAKE_DDHRESULT(430)
#define DDERR_CANTLOCKSURFACE MAKE_DDHRESULT(435)
#define DDERR_SURFACEISOBSCURED MAKE_DDHRESULT(440)
#define DDERR_SURFACELOST MAKE_DDHRESULT(450)
#define DDERR_SURFACENOTATTACHED MAKE_DDHRESULT(460)
#define DDERR_TOOBIGHEIGHT MAKE_DDHRESULT(470)
#define DDERR_TOOBIGSIZE MAKE_DDHRESULT(480)
#define DDERR_TOOBIGWIDTH MAKE_DDHRESULT(490)
#define DDERR_UNSUPPORTED E_NOTIMPL
#define DDERR_UNSUPPORTEDFORMAT MAKE_DDHRESULT(510)
#define DDERR_UNSUPPORTEDMASK MAKE_DDHRESULT(520)
#define DDERR_VERTICALBLANKINPROGRESS MAKE_DDHRESULT(537)
#define DDERR_WASSTILLDRAWING MAKE_DDHRESULT(540)
#define DDERR_XALIGN MAKE_DDHRESULT(560)
#define DDERR_INVALIDDIRECTDRAWGUID MAKE_DDHRESULT(561)
#define DDERR_DIRECTDRAWALREADYCREATED MAKE_DDHRESULT(562)
#define DDERR_NODIRECTDRAWHW MAKE_DDHRESULT(563)
#define DDERR_PRIMARYSURFACEALREADYEXISTS MAKE_DDHRESULT(564)
#define DDERR_NOEMULATION MAKE_DDHRESULT(565)
#define DDERR_REGIONTOOSMALL MAKE_DDHRESULT(566)
#define DDERR_CLIPPERISUSINGHWND MAKE_DDHRESULT(567)
#define DDERR_NOCLIPPERATTACHED MAKE_DDHRESULT(568)
#define DDERR_NOHWND MAKE_DDHRESULT(569)
#define DDERR_HWNDSUBCLASSED MAKE_DDHRESULT(570)
#define DDERR_HWNDALREADYSET MAKE_DDHRESULT(571)
#define DDERR_NOPALETTEATTACHED MAKE_DDHRESULT(572)
#define DDERR_NOPALETTEHW MAKE_DDHRESULT(573)
#define DDERR_BLTFASTCANTCLIP MAKE_DDHRESULT(574)
#define DDERR_NOBLTHW MAKE_DDHRESULT(575)
#define DDERR_NODDROPSHW MAKE_DDHRESULT(576)
#define DDERR_OVERLAYNOTVISIBLE MAKE_DDHRESULT(577)
#define DDERR_NOOVERLAYDEST MAKE_DDHRESULT(578)
#define DDERR_INVALIDPOSITION MAKE_DDHRESULT(579)
#define DDERR_NOTAOVERLAYSURFACE MAKE_DDHRESULT(580)
#define DDERR_EXCLUSIVEMODEALREADYSET MAKE_DDHRESULT(581)
#define DDERR_NOTFLIPPABLE MAKE_DDHRESULT(582)
#define DDERR_CANTDUPLICATE MAKE_DDHRESULT(583)
#define DDERR_NOTLOCKED MAKE_DDHRESULT(584)
#define DDERR_CANTCREATEDC MAKE_DDHRESULT(585)
#define DDERR_NODC MAKE_DDHRESULT(586)
#define DDERR_WRONGMODE MAKE_DDHRESULT(587)
#define DDERR_IMPLICITLYCREATED MAKE_DDHRESULT(588)
#define DDERR_NOTPALETTIZED MAKE_DDHRESULT(589)
#define DDERR_UNSUPPORTEDMODE MAKE_DDHRESULT(590)
#define DDERR_NOMIPMAPHW MAKE_DDHRESULT(591)
#define DDERR_INVALIDSURFACETYPE MAKE_DDHRESULT(592)
#define DDERR_NOOPTIMIZEHW MAKE_DDHRESULT(600)
#define DDERR_NOTLOADED MAKE_DDHRESULT(601)
#define DDERR_NOFOCUSWINDOW MAKE_DDHRESULT(602)
#define DDERR_NOTONMIPMAPSUBLEVEL MAKE_DDHRESULT(603)
#define DDERR_DCALREADYCREATED MAKE_DDHRESULT(620)
#define DDERR_NONONLOCALVIDMEM MAKE_DDHRESULT(630)
#define DDERR_CANTPAGELOCK MAKE_DDHRESULT(640)
#define DDERR_CANTPAGEUNLOCK MAKE_DDHRESULT(660)
#define DDERR_NOTPAGELOCKED MAKE_DDHRESULT(680)
#define DDERR_MOREDATA MAKE_DDHRESULT(690)
#define DDERR_EXPIRED MAKE_DDHRESULT(691)
#define DDERR_TESTFINISHED MAKE_DDHRESULT(692)
#define DDERR_NEWMODE MAKE_DDHRESULT(693)
#define DDERR_D3DNOTINITIALIZED MAKE_DDHRESULT(694)
#define DDERR_VIDEONOTACTIVE MAKE_DDHRESULT(695)
#define DDERR_NOMONITORINFORMATION MAKE_DDHRESULT(696)
#define DDERR_NODRIVERSUPPORT MAKE_DDHRESULT(697)
#define DDERR_DEVICEDOESNTOWNSURFACE MAKE_DDHRESULT(699)
#define DDERR_NOTINITIALIZED CO_E_NOTINITIALIZED

// Sizes the program relies on. DDSURFACEDESC2 holds a pointer: 124 bytes on 32-bit Windows,
// 136 with 64-bit pointers, as in the 64-bit SDK.
static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT is 32 bytes");
// Four DWORDs, with dwCaps4 and dwVolumeDepth sharing the last one.
static_assert(sizeof(DDSCAPS2) == 16, "DDSCAPS2 is 16 bytes");
// Ninety-five DWORDs and no pointers, so the size is the same on 32-bit and 64-bit builds. Adding
// or dropping a field breaks the build here rather than at run time.
static_assert(sizeof(DDCAPS) == 380, "DDCAPS (DirectX 7) is 380 bytes");
// With 64-bit pointers, 4 bytes of padding move lpSurface from offset 36 to 40, the pointer itself
// grows by 4, and 4 more bytes round the end up from 132 to 136. That makes the 12-byte difference
// from 124.
static_assert(sizeof(DDSURFACEDESC2) == (sizeof(void*) == 4 ? 124 : 136),
              "DDSURFACEDESC2 has the SDK's size");
