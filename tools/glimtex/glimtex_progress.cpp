// A progress bar on standard error while pictures are converted, drawn only when standard
// error is a terminal (a log file or a pipe gets the messages alone). Messages clear the bar's
// line first and the bar is drawn again under them.
#include "glimtex.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace
{

bool s_drawn;   // a bar is on the terminal's last line
bool s_enabled; // standard error is a terminal
double s_total, s_done;
char s_what[64];

void Draw(void)
{
    if (!s_enabled || s_total <= 0)
        return;
    const int width = 30;
    const double f = s_done >= s_total ? 1.0 : s_done / s_total;
    const int full = (int)(f * width);
    char bar[width + 1];
    for (int i = 0; i < width; i++)
        bar[i] = i < full ? '#' : '.';
    bar[width] = '\0';
    fprintf(stderr, "\r\033[K[%s] %3d%% %s", bar, (int)(f * 100), s_what);
    fflush(stderr);
    s_drawn = true;
}

void Clear(void)
{
    if (s_drawn)
        fprintf(stderr, "\r\033[K");
    s_drawn = false;
}

} // namespace

void GlimtexProgressStart(double totalWork)
{
    s_enabled = isatty(STDERR_FILENO) != 0;
    s_total = totalWork;
    s_done = 0;
    s_what[0] = '\0';
    Draw();
}

void GlimtexProgressAdvance(double work, const char* what)
{
    s_done += work;
    snprintf(s_what, sizeof(s_what), "%s", what ? what : "");
    Draw();
}

void GlimtexProgressEnd(void)
{
    Clear();
    s_enabled = false;
}

void GlimtexMessage(const char* format, ...)
{
    Clear();
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    Draw();
}
