// Text overlay drawing: panels, glyph quads, whole windows, and the device states they need.

#include <string.h>

#include "overlay_data.h"
#include "print3d_local.h"

// ---- Text widths ---------------------------------------------------------------------------

float D3DTPrint3DTextWidth(float fScale, const char* pszText)
{
    if (!pszText)
        return 0.0f;
    // The sum stays in virtual 640-wide units, not render target pixels, so
    // D3DTPrint3DDisplayWindow can subtract it straight from a window's Width.
    float width = 0.0f;
    for (const unsigned char* p = (const unsigned char*)pszText; *p; p++)
    {
        unsigned code = *p;
        // Each digit is measured as '0', the same step D3DTPrint3DDrawText takes, so right-aligned
        // numbers do not jitter when their digits change.
        if (code >= '0' && code <= '9')
            code = '0'; // digits are monospaced
        // A negative scale selects the small font, whose size is fixed. Otherwise the table width,
        // a fraction of the texture, is scaled: an entry of 0.04 at scale 0.5 gives 0.5 x 255 x
        // 0.04 = 5.1 units, and a space gives 5.
        if (fScale < 0.0f)
            width += (*p == ' ') ? 5.0f : Print3DFontWs[code] * 255.0f;
        else
            width += (*p == ' ') ? fScale * 10.0f : fScale * 255.0f * Print3DFontW[code];
    }
    return width;
}

// ---- Glyphs --------------------------------------------------------------------------------

static void SetVertex(D3DTLVERTEX* v, float x, float y, float z, DWORD colour, float u, float t)
{
    v->sx = x;
    v->sy = y;
    v->sz = z;
    // With z = 0, as D3DTPrint3DDisplayWindow passes, rhw is 1 and the quad is textured without
    // perspective.
    v->rhw = 1.0f - z;
    v->color = colour;
    v->specular = 0;
    v->tu = u;
    v->tv = t;
}

// Turns the string into one quad per visible glyph in the shared Print3D.Vertices buffer and draws
// them in a single call. Position and scale are in virtual units and are converted to pixels here.
// Blending and texture stages are not set here, so D3DTPrint3DSwapRenderStates(0) has to come
// first.
void D3DTPrint3DDrawText(DWORD dwWin, float fZPos, float fPosX, float fPosY, float fScale,
                         DWORD dwColour, const char* pszText)
{
    if (!Print3D.TexturesReady || !Print3D.Vertices || !Print3D.lpDev7 || !pszText ||
        dwWin >= MAX_WINDOWS)
        return;
    const Print3DWindow* w = &Print3DWindows[dwWin];
    BOOL active = (w->Flags & TEXTWIN_ACTIVE) != 0;
    // Window 0 stands for free text without clipping, so it alone passes without an active record.
    if (dwWin != 0 && !active)
        return;

    const float sx = Print3D.ScaleX, sy = Print3D.ScaleY;
    float advance, lineHeight, spaceWidth;
    if (fScale > 0.0f)
    {
        // The pixel width of a glyph whose table width is 1.0; multiplying by a table entry gives
        // that glyph's width. At 1280 x 960 and scale 0.5, a line is 2 x 0.5 x 27 = 27 pixels
        // high.
        advance = sx * fScale * 255.0f;
        lineHeight = sy * fScale * 27.0f;
        spaceWidth = sx * fScale * 10.0f;
    }
    else
    {
        advance = sx * 255.0f;
        lineHeight = sy * 12.0f;
        spaceWidth = sx * 5.0f;
    }
    const BOOL small = fScale < 0.0f;
    const float* tabU = small ? Print3DFontUs : Print3DFontU;
    const float* tabV = small ? Print3DFontVs : Print3DFontV;
    const float* tabW = small ? Print3DFontWs : Print3DFontW;
    const float top = small ? PRINT3D_SMALL_TOP : PRINT3D_LARGE_TOP;
    const float height = small ? PRINT3D_SMALL_HEIGHT : PRINT3D_LARGE_HEIGHT;
    const float cutHeight = small ? PRINT3D_SMALL_HEIGHT : PRINT3D_LARGE_CUT_HEIGHT;

    // Clip box: the window's right edge less its margin, and its bottom.
    BOOL clip = dwWin != 0 && active;
    float clipRight = 0.0f, clipBottom = 0.0f;
    if (clip)
    {
        // Pixel limits, to match px and py below. With X = 100, Width = 200 and ScaleX = 2 the
        // right limit is (100 + 200 - 6) x 2 = 588.
        clipRight = (w->X + w->Width - 6.0f) * sx;
        clipBottom = (w->Y + w->Height + 9.0f) * sy;
        // Height covers the body only, so a visible title moves the bottom limit down.
        if (w->Flags & TEXTWIN_SHOW_TITLE)
            clipBottom += (w->TitleScale > 0.0f) ? sy * w->TitleScale * 25.0f : sy * 8.0f;
    }

    const float startX = sx * fPosX;
    float px = startX, py = sy * fPosY;
    // Width of the previous glyph, not yet added to px. It is added when the next glyph comes, so
    // it survives spaces in between and is dropped at a line break.
    float pending = 0.0f;
    DWORD glyphs = 0;
    const unsigned char* p = (const unsigned char*)pszText;
    // n counts spaces and line breaks too, so glyphs can never exceed n and the quads stay within
    // the PRINT3D_MAX_GLYPHS x 4 vertices allocated by DTPrint3DInit.
    for (DWORD n = 0; *p && n < PRINT3D_MAX_GLYPHS; p++, n++)
    {
        unsigned code = *p;
        if (code == ' ')
        {
            px += spaceWidth;
            continue;
        }
        if (code == '\n')
        {
            px = startX;
            pending = 0.0f;
            py += lineHeight;
            continue;
        }

        px += pending;
        float u0 = tabU[code], vt = tabV[code] - top, tw = tabW[code], th = height;
        float sw = advance * tw, sh = lineHeight;
        // Has to be set before the skips below: a glyph that is not drawn must still replace the
        // old step, or the previous width would be added twice. Digits step by the width of '0'
        // but keep their own quad width.
        pending = (code >= '0' && code <= '9') ? advance * tabW['0'] : sw;
        if (tw == 0.0f)
            continue; // no glyph for this code

        if (clip)
        {
            // Skips only this glyph instead of ending the loop, because a later line break can
            // bring the text back inside the right limit.
            if (px > clipRight || py > clipBottom)
                continue;
            // Quad and texture width shrink by the same ratio, so the glyph is cut off rather than
            // squeezed. With px = 580, sw = 16 and a limit of 588, both are halved.
            if (px + sw > clipRight)
            {
                float full = sw;
                sw = clipRight - px;
                tw = tw * sw / full;
            }
            // The same cut at the bottom: the visible share of the line height selects the share
            // of the glyph's texture height.
            if (py + sh > clipBottom)
            {
                sh = clipBottom - py;
                th = (sh / lineHeight) * cutHeight;
            }
        }

        // Corner order is top left, top right, bottom left, bottom right; the index pattern built
        // in DTPrint3DInit relies on it. V falls as y grows, since the image's first data row is
        // its bottom.
        D3DTLVERTEX* v = &Print3D.Vertices[glyphs * 4];
        SetVertex(&v[0], px, py, fZPos, dwColour, u0, vt);
        SetVertex(&v[1], px + sw, py, fZPos, dwColour, u0 + tw, vt);
        SetVertex(&v[2], px, py + sh, fZPos, dwColour, u0, vt - th);
        SetVertex(&v[3], px + sw, py + sh, fZPos, dwColour, u0 + tw, vt - th);
        glyphs++;
    }

    // The font is bound even when no glyph was visible, so stage 0 holds slot 0 after each call
    // that gets this far.
    Print3D.lpDev7->SetTexture(0, Print3D.Texture[0]);
    if (glyphs > 0)
        Print3D.lpDev7->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, Print3D.Vertices,
                                             glyphs * 4, Print3D.Indices, glyphs * 6, 0);
}

// ---- Panels --------------------------------------------------------------------------------

// A 4 x 4 grid cut from the 16 x 16 panel texture with 6-texel borders: texel coordinates of
// each vertex, and the 18 triangles of the nine parts (corners, edges, centre).
static const BYTE PanelTexels[16][2] = {{0, 0},  {0, 6},  {6, 0},   {6, 6},   {10, 0},  {10, 6},
                                        {16, 0}, {16, 6}, {10, 10}, {16, 10}, {10, 16}, {16, 16},
                                        {6, 16}, {6, 10}, {0, 16},  {0, 10}};
// clang-format off
static WORD PanelIndices[54] = {
    0, 2, 1,    2, 3, 1,    2, 4, 3,    4, 5, 3,     4, 6, 5,     6, 7, 5,
    5, 7, 8,    7, 9, 8,    8, 9, 10,   9, 11, 10,   8, 10, 12,   8, 12, 13,
    13, 12, 14, 13, 14, 15, 13, 15, 3,  1, 3, 15,    3, 5, 13,    5, 8, 13,
};
// clang-format on

// Screen coordinate of texel coordinate t along an edge of length size starting at origin.
static float PanelEdge(int t, float origin, float size)
{
    // Corners keep their 6 units while edges and centre stretch. Origin 50 and size 100 give 50,
    // 56, 144 and 150 for the texel coordinates 0, 6, 10 and 16.
    switch (t)
    {
        case 0:
            return origin;
        case 6:
            return origin + 6.0f;
        case 10:
            return origin + size - 6.0f;
        default:
            return origin + size;
    }
}

// Draws one nine-part panel, tinted by dwColour, and takes only the style flags from the window
// record; the window need not be active. FALSE means nothing was drawn, which includes a colour
// with zero alpha.
BOOL D3DTPrint3DDrawPanel(DWORD dwWin, DWORD dwColour, float fZPos, float fPosX, float fPosY,
                          float fWidth, float fHeight)
{
    if (!Print3D.TexturesReady || !Print3D.lpDev7 || (dwColour >> 24) == 0 || dwWin >= MAX_WINDOWS)
        return FALSE;

    DWORD flags = Print3DWindows[dwWin].Flags;
    BOOL opaque = (flags & TEXTWIN_OPAQUE) || !Print3D.AlphaPanels;
    // Slots 1 and 2 are the blended framed and plain panels, 3 and 4 the opaque ones.
    // TEXTWIN_OPAQUE with TEXTWIN_PLAIN_PANEL gives 1 + 2 + 1 = 4.
    DWORD slot = 1 + (opaque ? 2 : 0) + ((flags & TEXTWIN_PLAIN_PANEL) ? 1 : 0);

    D3DTLVERTEX v[16];
    for (int i = 0; i < 16; i++)
    {
        int u = PanelTexels[i][0], t = PanelTexels[i][1];
        SetVertex(&v[i], PanelEdge(u, fPosX, fWidth) * Print3D.ScaleX,
                  PanelEdge(t, fPosY, fHeight) * Print3D.ScaleY, fZPos, dwColour, u / 16.0f,
                  1.0f - t / 16.0f);
    }

    Print3D.lpDev7->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, opaque ? FALSE : TRUE);
    Print3D.lpDev7->SetTexture(0, Print3D.Texture[slot]);
    Print3D.lpDev7->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 16, PanelIndices,
                                         54, 0);
    // Text drawn over the panel needs blending, so it goes back on even after an opaque panel. The
    // caller's own setting comes back with D3DTPrint3DSwapRenderStates(1).
    Print3D.lpDev7->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    return TRUE;
}

// ---- Device states -------------------------------------------------------------------------

struct StageState
{
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
};

// These two tables must list every state that D3DTPrint3DSwapRenderStates changes; one left out
// would leak into the caller's scene. Position in a table is also the index into Saved.
static const StageState SavedStageStates[] = {
    {0, D3DTSS_TEXCOORDINDEX}, {0, D3DTSS_COLOROP},   {0, D3DTSS_ALPHAOP},   {0, D3DTSS_COLORARG1},
    {0, D3DTSS_COLORARG2},     {0, D3DTSS_ALPHAARG1}, {0, D3DTSS_ALPHAARG2}, {0, D3DTSS_MAGFILTER},
    {0, D3DTSS_MINFILTER},     {1, D3DTSS_COLOROP},   {1, D3DTSS_ALPHAOP},
};
static const D3DRENDERSTATETYPE SavedRenderStates[] = {
    D3DRENDERSTATE_FOGENABLE,      D3DRENDERSTATE_ZENABLE,          D3DRENDERSTATE_ZFUNC,
    D3DRENDERSTATE_SPECULARENABLE, D3DRENDERSTATE_ALPHABLENDENABLE, D3DRENDERSTATE_SRCBLEND,
    D3DRENDERSTATE_DESTBLEND,      D3DRENDERSTATE_SHADEMODE,
};
#define STAGE_COUNT (sizeof(SavedStageStates) / sizeof(SavedStageStates[0]))
#define RENDER_COUNT (sizeof(SavedRenderStates) / sizeof(SavedRenderStates[0]))

// Holds a single set, so saves do not nest: a second save before the restore would record the
// overlay's own states.
static struct
{
    BOOL saved;
    LPDIRECTDRAWSURFACE7 texture; // no reference kept
    DWORD stage[STAGE_COUNT];
    DWORD render[RENDER_COUNT];
} Saved;

void D3DTPrint3DSwapRenderStates(DWORD dwWhich)
{
    LPDIRECT3DDEVICE7 dev = Print3D.lpDev7;
    if (!dev)
        return;

    if (dwWhich == 0)
    {
        Saved.texture = NULL;
        dev->GetTexture(0, &Saved.texture);
        // GetTexture added a reference, given back at once. The owner of the texture must
        // therefore keep it alive until the restore.
        if (Saved.texture)
            Saved.texture->Release();
        for (size_t i = 0; i < STAGE_COUNT; i++)
            dev->GetTextureStageState(SavedStageStates[i].stage, SavedStageStates[i].type,
                                      &Saved.stage[i]);
        for (size_t i = 0; i < RENDER_COUNT; i++)
            dev->GetRenderState(SavedRenderStates[i], &Saved.render[i]);
        Saved.saved = TRUE;

        dev->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
        // The depth test passes whatever the scene holds, so the overlay covers it, and later
        // pieces cover earlier ones at the same z.
        dev->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
        dev->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        // Texture times vertex colour, for colour and alpha alike: the font's white texels take on
        // the text colour, and their alpha shapes the glyph.
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
        dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
        dev->SetRenderState(D3DRENDERSTATE_FOGENABLE, FALSE);
        dev->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
        dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
    }
    else if (dwWhich == 1 && Saved.saved)
    {
        for (size_t i = 0; i < STAGE_COUNT; i++)
            dev->SetTextureStageState(SavedStageStates[i].stage, SavedStageStates[i].type,
                                      Saved.stage[i]);
        for (size_t i = 0; i < RENDER_COUNT; i++)
            dev->SetRenderState(SavedRenderStates[i], Saved.render[i]);
        dev->SetTexture(0, Saved.texture);
        // A second restore without a new save does nothing.
        Saved.saved = FALSE;
    }
}

// ---- Windows -------------------------------------------------------------------------------

void D3DTPrint3DDisplayWindow(DWORD dwWin)
{
    // All early returns come before the states are saved, so none leaves the device changed.
    if (dwWin == 0 || dwWin >= MAX_WINDOWS || !(Print3DWindows[dwWin].Flags & TEXTWIN_ACTIVE))
        return;
    if (!Print3D.TexturesReady)
    {
        OutputDebugStringA(
            "D3DTPrint3DDisplayWindow : You must call D3DTPrint3DSetTextures() at least ONCE\n"
            "before using this function!!!\n");
        return;
    }
    const Print3DWindow* w = &Print3DWindows[dwWin];

    D3DTPrint3DSwapRenderStates(0);

    // Stays 0 when the title is hidden, which moves the body up to the window's Y.
    float titleHeight = 0.0f;
    if (w->Flags & TEXTWIN_SHOW_TITLE)
    {
        // At scale 0.5 the bar is 0.5 x 23.5 + 16 = 27.75 units high.
        titleHeight = (w->TitleScale < 0.0f) ? 24.0f : w->TitleScale * 23.5f + 16.0f;
        if (!(w->Flags & TEXTWIN_NO_PANEL))
            D3DTPrint3DDrawPanel(dwWin, w->TitleBackground, 0.0f, w->X, w->Y, w->Width,
                                 titleHeight);
        D3DTPrint3DDrawText(dwWin, 0.0f, w->X + 6.0f, w->Y + 7.0f, w->TitleScale, w->TitleColour1,
                            w->Title1);
        // The second title is right-aligned with a 6 unit margin, but starts no further left than
        // TitleWidth. With Width 300 and a text of 80, right is 214; a TitleWidth of 230 would
        // win.
        float right = w->Width - D3DTPrint3DTextWidth(w->TitleScale, w->Title2) - 6.0f;
        float left = right > w->TitleWidth ? right : w->TitleWidth;
        D3DTPrint3DDrawText(dwWin, 0.0f, w->X + left, w->Y + 7.0f, w->TitleScale, w->TitleColour2,
                            w->Title2);
    }

    if (w->Flags & TEXTWIN_SHOW_BODY)
    {
        if (!(w->Flags & TEXTWIN_NO_PANEL))
            D3DTPrint3DDrawPanel(dwWin, w->BodyBackground, 0.0f, w->X, w->Y + titleHeight, w->Width,
                                 w->Height);
        // Line distance in virtual units: 14.5 at scale 0.5, fixed at 12 for the small font.
        float step = (w->BodyScale >= 0.0f) ? w->BodyScale * 29.0f : 12.0f;
        // Each row is a separate string at a multiple of Stride. D3DTPrint3DDrawText reads up to a
        // terminator, so every row needs its own.
        for (DWORD i = 0; i < w->Lines; i++)
            D3DTPrint3DDrawText(dwWin, 0.0f, w->X + 6.0f,
                                w->Y + titleHeight + 6.0f + (float)i * step, w->BodyScale,
                                w->BodyColour, w->Text + (size_t)i * w->Stride);
    }

    D3DTPrint3DSwapRenderStates(1);
}
