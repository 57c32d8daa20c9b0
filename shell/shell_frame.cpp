// shell_frame.cpp - one frame: AUTOKILL, frame rate, clear, lost surfaces, the application's
// drawing, presentation and the scheduled capture. Nothing here allocates.
#include "shell_state.h"

// Produces one frame per call of D3DFERender: it clears, restores lost surfaces, lets RenderScene
// draw, then flips in full screen or blits to the window, and finally captures and counts. A FALSE
// result from restoring, drawing or presenting skips the counts, and WinMain answers it by
// shutting down. FramesSinceTick links the frame code to D3DFETimerProc, which turns it into a
// rate and zeroes it; with PREF_NO_TIMER the rate comes from the performance counter instead.
// D3DFEFlipToGDISurface stands apart from the frame and brings GDI output such as menus back into
// view.
BOOL CheckForLostSurfaces(void)
{
    BOOL result = TRUE;
    // The Z-buffer is optional, hence the pointer test. Only DDERR_SURFACELOST triggers a restore;
    // other IsLost results are passed over.
    if (Shell.ZBuffer && Shell.ZBuffer->IsLost() == DDERR_SURFACELOST)
    {
        if (FAILED(Shell.ZBuffer->Restore()))
        {
            ShellDebug("Trevalon *ERROR* : Failed to restore Z-Buffer surface\n");
            // The failure is remembered rather than returned, so the primary surface still gets
            // its chance to be restored.
            result = FALSE;
        }
    }
    if (Shell.Primary && Shell.Primary->IsLost() == DDERR_SURFACELOST)
    {
        if (FAILED(Shell.Primary->Restore()))
        {
            ShellDebug("Trevalon *ERROR* : Failed to restore primary surface\n");
            return FALSE;
        }
    }
    return result;
}

void CALLBACK D3DFETimerProc(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime)
{
    (void)hWnd;
    (void)uMsg;
    (void)idEvent;
    (void)dwTime;
    // Frames are scaled from the timer period to one second in integer arithmetic: with a 500 ms
    // period, 30 frames would give 60. A shell that is not rendering reports 0.
    if (!Shell.Ready || Shell.Paused || Shell.Minimized)
        Shell.FramesPerSecond = 0;
    else
        Shell.FramesPerSecond = Shell.FramesSinceTick * 1000 / SHELL_TIMER_PERIOD;
    // Cleared even while idle, so frames drawn before a pause do not inflate the first rate after
    // it.
    Shell.FramesSinceTick = 0;
}

// All ones means the frequency has not been queried yet.
static DWORD s_CounterFrequency = 0xFFFFFFFF;
static DWORD s_PreviousCounter;

// Measures the time since the previous call, so it should be called once per frame. At 3,000,000
// ticks per second a gap of 50,000 ticks gives 60.
DWORD D3DFEInstantFrameRate(void)
{
    LARGE_INTEGER value;
    // The first call also takes a starting count, so its own result covers only the moment between
    // the two counter reads.
    if (s_CounterFrequency == 0xFFFFFFFF)
    {
        value.QuadPart = 0;
        QueryPerformanceFrequency(&value);
        if (value.QuadPart == 0)
            ShellDebug("Trevalon *WARNING* : High resolution performance counter not supported.\n");
        s_CounterFrequency = (DWORD)value.QuadPart;
        value.QuadPart = 0;
        QueryPerformanceCounter(&value);
        s_PreviousCounter = (DWORD)value.QuadPart;
    }
    value.QuadPart = 0;
    QueryPerformanceCounter(&value);
    DWORD now = (DWORD)value.QuadPart;
    // Unsigned subtraction stays right across a 32-bit wrap: 0x10 minus 0xFFFFFFF0 is 0x20.
    DWORD delta = now - s_PreviousCounter;
    // Two equal readings, as when no counter exists, would otherwise divide by zero.
    if (delta == 0)
        delta = 1;
    s_PreviousCounter = now;
    return s_CounterFrequency / delta;
}

// GetClientRect answers in client coordinates, so both corners are converted separately;
// ClipCursor needs screen coordinates.
static void ClientRectOnScreen(RECT* rect)
{
    GetClientRect(Shell.Window, rect);
    POINT topLeft = {rect->left, rect->top};
    POINT bottomRight = {rect->right, rect->bottom};
    ClientToScreen(Shell.Window, &topLeft);
    ClientToScreen(Shell.Window, &bottomRight);
    SetRect(rect, topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
}

void D3DFEFlipToGDISurface(void)
{
    // GDI draws on its own surface, which may not be the one on display after an odd number of
    // flips.
    if (Shell.BackBuffer && Shell.DD)
    {
        if (FAILED(Shell.DD->FlipToGDISurface()))
            ShellDebug("Trevalon *WARNING* : FlipToGDISurface() failed.\n");
    }

    int d = Shell.CurrentDriver;
    if (Shell.Window && !CanRenderWindowed(d))
    {
        // A full-screen-only adapter shows nothing of the desktop: say that we are paused.
        HDC dc = GetWindowDC(Shell.Window);
        if (dc)
        {
            RECT rect;
            // A secondary adapter in full screen is covered from its mode size; an invalid mode
            // index gives an empty 0x0 area.
            if (Shell.FullScreen && d != 0)
            {
                const DisplayMode* mode = ShellMode(d, Shell.CurrentMode);
                SetRect(&rect, 0, 0, (int)mode->width, (int)mode->height);
            }
            else
                ClientRectOnScreen(&rect);
            HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
            int oldMode = SetBkMode(dc, TRANSPARENT);
            COLORREF oldColour = SetTextColor(dc, 0xFFFFFF);
            // With a null pen, GDI fills one pixel less in each direction, which the + 1 makes up
            // for.
            Rectangle(dc, rect.left, rect.top, rect.right + 1, rect.bottom + 1);
            SIZE size = {0, 0};
            GetTextExtentPoint32A(dc, "Paused", 6, &size);
            TextOutA(dc, (rect.right - size.cx) / 2, (rect.bottom - size.cy) / 2, "Paused", 6);
            // The original objects and settings go back before the DC is released.
            SetTextColor(dc, oldColour);
            SetBkMode(dc, oldMode);
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            ReleaseDC(Shell.Window, dc);
        }
    }

    if (Shell.Window)
    {
        // Saved and put back rather than set to FALSE, since the caller may already be ignoring
        // size changes.
        BOOL ignore = Shell.IgnoreSize;
        Shell.IgnoreSize = TRUE;
        DrawMenuBar(Shell.Window);
        RedrawWindow(Shell.Window, NULL, NULL, RDW_FRAME);
        Shell.IgnoreSize = ignore;
    }
}

BOOL D3DFERender(void)
{
    // Automatic end of test runs.
    if (Shell.AutoKillEnabled && Shell.FrameCount > Shell.AutoKillFrames)
    {
        ShellDebug("Trevalon AUTOKILL : %d frames elapsed, quitting application\n",
                   Shell.FrameCount);
        // The test is strict: with a limit of 20 and a count from 0, frames 0 to 20 are drawn and
        // the next call quits. TRUE is returned because this is a planned end, not a rendering
        // failure.
        Shell.AutoKillExit = TRUE;
        D3DFEShutdown();
        return TRUE;
    }

    // The per-frame rate without a timer, and the cursor clipped again after a menu.
    if (Shell.PreferenceFlags & PREF_NO_TIMER)
        Shell.FramesPerSecond = D3DFEInstantFrameRate();
    if (Shell.ClipCursorPending && Shell.FullScreen)
    {
        RECT rect;
        ClientRectOnScreen(&rect);
        ClipCursor(&rect);
        Shell.ClipCursorPending = FALSE;
    }

    // Clear.
    DWORD clearFlags = 0;
    if (Shell.ClearEnabled)
        clearFlags |= D3DCLEAR_TARGET;
    if (Shell.ZBuffer && !Shell.NoZBufferClear)
        clearFlags |= D3DCLEAR_ZBUFFER;
    // In a window, the previous frame's blit must finish before its source is cleared for the new
    // frame.
    if (!Shell.FullScreen && Shell.ClearEnabled && Shell.Primary)
        while (Shell.Primary->GetBltStatus(DDGBS_ISBLTDONE) == DDERR_WASSTILLDRAWING)
        {
        }
    if (clearFlags)
    {
        // A failed clear is only logged, and the frame continues. Depth is cleared to 1.0, the far
        // end of the range.
        if (FAILED(Shell.Device->Clear(0, NULL, clearFlags, Shell.ClearColour, 1.0f, 0)))
            ShellDebug("Trevalon *WARNING* : Viewport clear failed in D3DFERender()\n");
    }

    // Lost surfaces first, then the application draws.
    if (!CheckForLostSurfaces())
    {
        ShellDebug("Trevalon *ERROR* : CheckForLostSurfaces() failed in D3DFERender()\n");
        return FALSE;
    }
    if (!RenderScene(Shell.Device))
    {
        if (!(Shell.PreferenceFlags & PREF_SILENT))
            ShellDebug("Trevalon *ERROR* : RenderScene failed in D3DFERender()\n");
        return FALSE;
    }

    // Presentation.
    if (Shell.FullScreen)
    {
        // With a single buffer there is nothing to flip.
        if (Shell.BufferingMode > 1)
        {
            DWORD flags = DDFLIP_WAIT | (Shell.VSyncEnabled ? 0 : DDFLIP_NOVSYNC);
            if (FAILED(Shell.Primary->Flip(NULL, flags)))
            {
                ShellDebug("Trevalon *ERROR* : Flip() failed in D3DFERender()\n");
                return FALSE;
            }
        }
    }
    else
    {
        // Empty when the window is gone (the frame's own callbacks may have ended the program).
        RECT source = {0, 0, 0, 0};
        GetClientRect(Shell.Window, &source);
        // Limits the copy to the rendered area, so a larger window never makes the blit read
        // beyond it.
        if ((DWORD)source.right > Shell.ClientWidth)
            source.right = (LONG)Shell.ClientWidth;
        if ((DWORD)source.bottom > Shell.ClientHeight)
            source.bottom = (LONG)Shell.ClientHeight;
        POINT origin = {0, 0};
        ClientToScreen(Shell.Window, &origin);
        // The destination keeps the source size and only moves, so nothing is stretched: 640x480
        // with its origin at 100,80 ends at 740,560.
        RECT destination = source;
        destination.left += origin.x;
        destination.right += origin.x;
        destination.top += origin.y;
        destination.bottom += origin.y;
        if (source.bottom - source.top > 0 && source.right - source.left > 0)
        {
            // A failed wait costs only the synchronisation; the blit still goes ahead.
            if (Shell.VSyncEnabled &&
                FAILED(Shell.DD->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, NULL)))
                ShellDebug("Trevalon *WARNING* : WaitForVerticalBlank() failed in D3DFERender()\n");
            if (FAILED(
                    Shell.Primary->Blt(&destination, Shell.BackBuffer, &source, DDBLT_WAIT, NULL)))
            {
                ShellDebug("Trevalon *ERROR* : Blt() failed in D3DFERender()\n");
                return FALSE;
            }
        }
    }

    // A capture scheduled for this frame number, then the frame counts.
    if (Shell.CaptureFrame != -1 && Shell.CaptureFrame == Shell.FrameCount)
        D3DFEScreenCapture(Shell.CaptureDirectory);
    // Counted after the capture test, so CaptureFrame 0 means the first frame when the count
    // starts at 0.
    Shell.FramesSinceTick++;
    Shell.FrameCount++;
    return TRUE;
}
