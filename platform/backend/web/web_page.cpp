// web_page.cpp: the JavaScript the browser backend needs, as small EM_JS functions over the
// page's state object (Module.glim, made by the page before the program starts): drawing on the
// canvas, waiting for the browser, counting frames, offering captures as downloads.
#include "backend/backend.h"
#include "backend/web/web_internal.h"

#include <emscripten.h>

// clang-format off
EM_JS(void, web_page_size, (int* width, int* height), {
    HEAP32[width >> 2] = Math.max(640, window.innerWidth | 0);
    HEAP32[height >> 2] = Math.max(480, window.innerHeight | 0);
});

EM_JS(void, web_set_canvas_size, (int width, int height), {
    const canvas = Module.canvas;
    if (canvas.width != width) canvas.width = width;
    if (canvas.height != height) canvas.height = height;
    Module.glim.image = null;
});

// The canvas keeps its aspect inside its box (object-fit: contain): a point of the box is
// scaled, and the bars around the picture are outside it.
EM_JS(void, web_canvas_point, (double cssX, double cssY, int* x, int* y), {
    const canvas = Module.canvas;
    const boxW = canvas.clientWidth || canvas.width, boxH = canvas.clientHeight || canvas.height;
    const scale = Math.min(boxW / canvas.width, boxH / canvas.height);
    const left = (boxW - canvas.width * scale) / 2, top = (boxH - canvas.height * scale) / 2;
    HEAP32[x >> 2] = Math.floor((cssX - left) / scale);
    HEAP32[y >> 2] = Math.floor((cssY - top) / scale);
});

// The picture is read where it lies in the program's memory; memory that grew (a new buffer) or
// is shared between threads (which ImageData may not view) is looked at anew or copied.
EM_JS(void, web_put, (const uint8_t* rgba, int width, int height, int x, int y, int w, int h), {
    const g = Module.glim;
    if (!g.context) g.context = Module.canvas.getContext('2d', {alpha: false});
    const shared = typeof SharedArrayBuffer != 'undefined' && HEAPU8.buffer instanceof SharedArrayBuffer;
    if (shared) {
        const rows = HEAPU8.subarray(rgba + y * width * 4, rgba + (y + h) * width * 4);
        g.context.putImageData(new ImageData(new Uint8ClampedArray(rows), width, h), 0, y, x, 0, w, h);
        return;
    }
    if (!g.image || g.image.data.buffer !== HEAPU8.buffer || g.imageAt !== rgba ||
        g.image.width !== width || g.image.height !== height) {
        g.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
        g.imageAt = rgba;
    }
    g.context.putImageData(g.image, 0, 0, x, y, w, h);
});

EM_JS(void, web_set_title, (const char* title), {
    document.title = UTF8ToString(title);
});

// The window's icon as the page's: 32-bit ARGB words, rows top-down.
EM_JS(void, web_set_icon, (const uint32_t* argb, int width, int height), {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    const image = context.createImageData(width, height);
    for (let i = 0; i < width * height; i++) {
        const p = HEAPU32[(argb >> 2) + i];
        image.data.set([(p >> 16) & 255, (p >> 8) & 255, p & 255, p >>> 24], 4 * i);
    }
    context.putImageData(image, 0, 0);
    let link = document.querySelector('link[rel=icon]');
    if (!link) {
        link = document.createElement('link');
        link.rel = 'icon';
        document.head.appendChild(link);
    }
    link.href = canvas.toDataURL('image/png');
});

// The browser's full screen follows the program's: asked for while the key that switched is
// still fresh (a browser grants it only then), left when the program leaves its own. A refusal
// (no key pressed: FULLSCREEN on the command line) leaves the canvas as large as the page.
EM_JS(void, web_set_full_screen, (int on), {
    const canvas = Module.canvas;
    const fresh = !navigator.userActivation || navigator.userActivation.isActive;
    if (on && fresh && !document.fullscreenElement && canvas.requestFullscreen) {
        canvas.requestFullscreen().catch(() => {});
    } else if (!on && document.fullscreenElement === canvas) {
        document.exitFullscreen().catch(() => {});
    }
});

EM_JS(void, web_set_cursor, (int visible), {
    Module.canvas.style.cursor = visible ? 'default' : 'none';
});

// A zero wait is one turn of the browser's task queue through a message channel: a timer of
// 0 ms is stretched to 4 ms once timers nest, which would cap the frame rate.
EM_ASYNC_JS(void, web_wait, (int ms), {
    const g = Module.glim;
    await new Promise(resolve => {
        let timer = 0;
        const done = () => {
            if (timer) clearTimeout(timer);
            if (g.wake === done) g.wake = null;
            resolve();
        };
        g.wake = done;
        if (ms > 0) {
            timer = setTimeout(done, ms);
        } else {
            if (!g.turns) g.turns = new MessageChannel();
            g.turns.port1.onmessage = done;
            g.turns.port2.postMessage(0);
        }
    });
});

// The next animation frame, or a tenth of a second at most (a hidden page has none).
EM_ASYNC_JS(void, web_wait_frame, (void), {
    await new Promise(resolve => {
        const timer = setTimeout(resolve, 100);
        requestAnimationFrame(() => { clearTimeout(timer); resolve(); });
    });
});

EM_JS(void, web_wake, (void), {
    if (Module.glim.wake) Module.glim.wake();
});

EM_JS(void, web_frame_presented, (void), {
    const g = Module.glim;
    g.frames++;
    if (g.holdAt > 0 && g.frames == g.holdAt) g.held = true;
});

EM_JS(int, web_held, (void), {
    return Module.glim.held ? 1 : 0;
});

// A file written under a capture name (Screen00.bmp...) is offered as a download when it is
// closed, or when a finished file takes that name (the shell writes a capture beside its name
// and renames it); the copy in the program's file system stays, so the next capture takes the
// next name.
EM_JS(void, web_offer_captures, (void), {
    const offer = path => {
        const bytes = FS.readFile(path);
        const link = document.createElement('a');
        link.href = URL.createObjectURL(new Blob([bytes], {type: 'image/bmp'}));
        link.download = path.substring(path.lastIndexOf('/') + 1);
        document.body.appendChild(link);
        link.click();
        link.remove();
        setTimeout(() => URL.revokeObjectURL(link.href), 60000);
        Module.glim.captures.push(link.download);
        if (Module.glim.holdCaptures) Module.glim.held = true;
    };
    const isPicture = path => path && /[.]bmp$/i.test(path);
    const close = FS.close;
    FS.close = stream => {
        const path = stream.path, writing = (stream.flags & 3) != 0; // O_WRONLY or O_RDWR
        close(stream);
        if (writing && isPicture(path)) offer(path);
    };
    const rename = FS.rename;
    FS.rename = (from, to) => {
        rename(from, to);
        if (isPicture(to)) offer(to);
    };
});
// clang-format on

void WebPageSize(int* width, int* height)
{
    web_page_size(width, height);
}

void WebPageSetCanvasSize(int width, int height)
{
    web_set_canvas_size(width, height);
}

void WebPageCanvasPoint(double cssX, double cssY, int* x, int* y)
{
    web_canvas_point(cssX, cssY, x, y);
}

void WebPagePut(const uint8_t* rgba, int width, int height, int x, int y, int w, int h)
{
    if (w > 0 && h > 0)
        web_put(rgba, width, height, x, y, w, h);
}

void WebPageSetTitle(const char* title)
{
    web_set_title(title);
}

void WebPageSetIcon(const DWORD* argb, int width, int height)
{
    if (argb && width > 0 && height > 0 && width <= 256 && height <= 256)
        web_set_icon(argb, width, height);
}

void WebPageSetFullScreen(BOOL on)
{
    web_set_full_screen(on ? 1 : 0);
}

void WebPageSetCursor(BOOL visible)
{
    web_set_cursor(visible ? 1 : 0);
}

static double s_lastTurn;

void WebPageWait(int ms)
{
    web_wait(ms);
    s_lastTurn = emscripten_get_now();
}

void BackendWaitPageFrame(void)
{
    web_wait_frame();
    s_lastTurn = emscripten_get_now();
}

double WebPageSinceTurn(void)
{
    return emscripten_get_now() - s_lastTurn;
}

void WebPageWake(void)
{
    web_wake();
}

void WebPageFramePresented(void)
{
    web_frame_presented();
}

BOOL WebPageHeld(void)
{
    return web_held() != 0;
}

void WebPageOfferCaptures(void)
{
    web_offer_captures();
}
