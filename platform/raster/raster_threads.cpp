// raster_threads.cpp: the worker threads that share the rasteriser's work.
//
// A queued draw or clear is copied (target, states, vertices in drawing order) into a ring of
// commands that every worker reads in order. Worker k draws only the rows of band k, a
// contiguous run of rows, so every pixel has one owner, which draws it in the order of the
// commands: the result is byte for byte that of one thread. The calling thread is worker 0:
// it draws its band when it has to wait (for the end of the work, or for room in the ring),
// while the other workers, threads started once, draw theirs as the commands come. They sleep
// when there is nothing to do; a command costs a copy and an atomic store, and sleeping
// workers are woken once a few commands wait, or when the caller waits for them.
//
// The bands move only when every command is done, so each row still has one owner between
// two moves. After a long enough stretch of work the boundaries move towards the split under
// which every thread would have finished at once: each worker's time spent drawing and the
// moment it finished are measured, the work taken as spread evenly over the rows of each band,
// and the caller, which starts its band late (after queueing the commands, and whatever else
// the program does meanwhile), given less.
//
// On a busy machine the threads can get in each other's way: the system may put a worker on
// the caller's processor (the caller then only loses time to it), or stop a worker in its band
// to run another program while the caller waits for that band. The system's count of the
// times it stopped each thread shows both; then, for a while, the caller draws every command
// itself at once, as with one thread, and the system gives it a processor of its own.
#include <errno.h>
#include <limits.h>
#include <math.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <thread>
#include <sys/resource.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif
#include "raster_internal.h"

namespace
{

constexpr size_t kRingBytes = 8u << 20; // more than the largest draw the device accepts
constexpr size_t kAlign = 64;
constexpr int kWakeAfter = 16;         // commands queued before sleeping workers are woken
constexpr int kWorkerSpins = 512;      // polls of a worker before it sleeps
constexpr int kCallerSpins = 64;       // polls of the caller before it sleeps
constexpr int kMaxRanges = 4;          // target buffers tracked for RasterFinishMemory
constexpr uint32_t kWhole = 1u << 16;  // band boundaries are fractions of the target's height
// Threads in each other's way (NoteStalls): the caller draws alone for a while, then tries
// the workers again; from kAloneShortest, twice as long each time they are in the way again,
// up to kAloneLongest, and back to the shortest after kCalmFinishes finishes without. A worker
// stopped while the caller waited at least kStallSeconds for it (and longer than it drew
// itself) counts.
constexpr double kStallSeconds = 0.0005;
constexpr double kAloneShortest = 0.1, kAloneLongest = 1.0;
constexpr int kCalmFinishes = 64;
// A worker on the caller's processor in kSharedFinishes of the last eight finishes: not a
// passing visit, but where the system keeps it.
constexpr int kSharedFinishes = 4;

// A fine clock for the time the workers spend drawing (the processor's counter on x86).
inline uint64_t Ticks()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
#endif
}

inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

enum CommandKind : uint32_t
{
    CMD_DRAW,
    CMD_CLEAR_COLOR,
    CMD_CLEAR_DEPTH,
    CMD_SKIP // the rest of the ring, up to its end, is unused
};

struct Command
{
    uint32_t kind;
    uint32_t bytes; // the whole command, a multiple of kAlign
    RasterTarget target;
    RasterState state;
    D3DPRIMITIVETYPE type;
    DWORD count;    // vertices after the header, in drawing order
    float yLo, yHi; // least and greatest y of the usable vertices
    RECT rect;
    D3DCOLOR color;
    float z;
    BOOL clearDepth, clearStencil;
    DWORD stencil;
};
constexpr size_t kHeaderBytes = (sizeof(Command) + kAlign - 1) & ~(kAlign - 1);

struct alignas(64) Worker
{
    std::atomic<uint64_t> done{0}; // ring position read up to
    // Written by the worker before it moves `done` on; read and reset by the caller when the
    // worker is idle.
    long pixels = 0;      // written by its draws
    uint64_t busy = 0;    // ticks spent running commands since the bands last moved
    uint64_t lastEnd = 0; // tick at which its last command ended
    // Times the system took the processor from this thread to run another, as the thread last
    // counted them (at the end of a run of commands).
    std::atomic<long> preemptions{0};
    std::atomic<long> runs{0}; // runs of commands it has drawn
    std::atomic<int> cpu{-1};  // the processor it drew its last run on
    long preemptionsSeen = 0, runsSeen = 0; // the caller's: the counts at the last finish
    std::thread thread;
};

struct Range
{
    const BYTE* begin;
    const BYTE* end;
};

struct Pool
{
    std::mutex caller; // one caller at a time queues or waits
    int threads = 0;   // 0 until first asked; 1: everything runs on the caller's thread
    bool started = false;
    BYTE* ring = nullptr;
    Worker* workers = nullptr; // [0] is the caller's band
    uint64_t written = 0; // end of the commands written (the caller's)
    int unwoken = 0;      // commands published since sleeping workers were last woken
    Range ranges[kMaxRanges];
    int rangeCount = 0;      // target memory the queued commands may touch
    bool rangesFull = false; // more than kMaxRanges: any memory may be touched
    // Band k is rows [bound[k], bound[k + 1]) in kWhole parts of the target's height. Changed
    // by the caller only while every worker is idle.
    uint32_t bound[RASTER_MAX_THREADS + 1];
    uint64_t stretchStart = 0; // tick at which the work since the last finish could begin
    double largest = 0;        // the most work of a stretch lately, in ticks
    // Alone until then (0: not): the caller draws every command at once, as with one thread.
    std::chrono::steady_clock::time_point aloneUntil{};
    double waited = 0; // seconds the caller last waited for the others after its own band
    uint64_t waitedTicks = 0; // the same in ticks
    uint8_t sharedFinishes = 0; // of the last eight finishes, those a worker shared the caller's
                                // processor in
    double aloneFor = kAloneShortest; // seconds the caller draws alone when next in the way
    int calmFinishes = 0;             // finishes since the threads were last in the way

    alignas(64) std::atomic<uint64_t> published{0};
    std::atomic<int> sleepers{0};
    std::atomic<bool> waiting{false};
    std::atomic<uint64_t> waitingFor{0}; // the position the caller waits for
    std::atomic<bool> quit{false};
    std::mutex mutex;
    std::condition_variable work, idle;
};

Pool& ThePool()
{
    static Pool* pool = new Pool; // lives as long as the process: workers may outlive statics
    return *pool;
}

// The processors this process may run on (its affinity, as `taskset` or a container sets
// it), else all the machine has.
unsigned UsableProcessors()
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return (unsigned)CPU_COUNT(&set);
#endif
    return std::thread::hardware_concurrency();
}

int DefaultThreads()
{
    unsigned cores = UsableProcessors();
    int fallback = cores < 1 ? 1 : cores > RASTER_MAX_THREADS ? RASTER_MAX_THREADS : (int)cores;
    return RasterThreadsFromText(getenv("PLATFORM_THREADS"), fallback);
}

void ExtendRange(const BYTE* base, LONG pitch, int rows, size_t rowBytes, Range* out)
{
    const BYTE* last = base + (ptrdiff_t)pitch * (rows - 1);
    out->begin = pitch < 0 ? last : base;
    out->end = (pitch < 0 ? base : last) + rowBytes;
}

// Notes the memory a command may write, for RasterFinishMemory.
void TrackTarget(Pool& p, const RasterTarget* t)
{
    if (p.rangesFull)
        return;
    static const int colorBytes[] = {2, 2, 3, 4};
    static const int depthBytes[] = {0, 2, 3, 4, 4};
    Range r[2];
    int n = 0;
    if (t->color)
        ExtendRange(t->color, t->colorPitch, t->height,
                    (size_t)t->width * colorBytes[t->colorFormat], &r[n++]);
    if (t->depth && t->depthFormat != RASTER_DEPTH_NONE)
        ExtendRange(t->depth, t->depthPitch, t->height,
                    (size_t)t->width * depthBytes[t->depthFormat], &r[n++]);
    for (int i = 0; i < n; i++)
    {
        bool known = false;
        for (int k = 0; k < p.rangeCount && !known; k++)
            known = p.ranges[k].begin == r[i].begin && p.ranges[k].end == r[i].end;
        if (known)
            continue;
        if (p.rangeCount == kMaxRanges)
        {
            p.rangesFull = true;
            return;
        }
        p.ranges[p.rangeCount++] = r[i];
    }
}

// The rows of band `band` of a target `height` rows high.
inline void BandRows(const Pool& p, int band, int height, int* first, int* end)
{
    *first = (int)(((uint64_t)p.bound[band] * (uint64_t)height) >> 16);
    *end = (int)(((uint64_t)p.bound[band + 1] * (uint64_t)height) >> 16);
}

// Runs one command for the rows of one band.
void Run(const Pool& p, const Command* c, int band, long* pixels)
{
    if (c->kind == CMD_SKIP)
        return;
    int first, end;
    BandRows(p, band, c->target.height, &first, &end);
    if (first >= end)
        return;
    switch (c->kind)
    {
        case CMD_DRAW:
        {
            // A draw whose vertices all lie above or below the band: no pixel of it is here
            // (a point or line reaches at most a row past its vertices' y).
            if (!(c->yHi + 2.0f > (float)first && c->yLo - 2.0f < (float)end))
                break;
            const D3DTLVERTEX* v = (const D3DTLVERTEX*)((const BYTE*)c + kHeaderBytes);
            *pixels += RasterDrawRows(&c->target, &c->state, c->type, v, c->count, nullptr,
                                      c->count, first, end);
            break;
        }
        case CMD_CLEAR_COLOR:
        case CMD_CLEAR_DEPTH:
        {
            RECT r = c->rect;
            if (r.top < first)
                r.top = first;
            if (r.bottom > end)
                r.bottom = end;
            if (r.top >= r.bottom)
                break;
            if (c->kind == CMD_CLEAR_COLOR)
                RasterClearColor(&c->target, &r, c->color);
            else
                RasterClearDepth(&c->target, &r, c->z, c->clearDepth, c->stencil, c->clearStencil);
            break;
        }
        default:
            break;
    }
}

// The processor the calling thread runs on (-1 where unknown).
int CurrentProcessor()
{
#if defined(__linux__)
    return sched_getcpu();
#else
    return -1;
#endif
}

// The times the system has stopped the calling thread to run another (0 where unknown).
long Preemptions()
{
#if defined(RUSAGE_THREAD)
    rusage usage;
    if (getrusage(RUSAGE_THREAD, &usage) == 0)
        return usage.ru_nivcsw;
#endif
    return 0;
}

void WorkerMain(Pool* p, int band)
{
    Worker& w = p->workers[band];
    uint64_t pos = w.done.load(std::memory_order_relaxed);
    for (;;)
    {
        uint64_t end = p->published.load(std::memory_order_acquire);
        for (int i = 0; end == pos && i < kWorkerSpins; i++)
        {
            Pause();
            end = p->published.load(std::memory_order_acquire);
        }
        if (end == pos)
        {
            std::unique_lock<std::mutex> lock(p->mutex);
            p->sleepers.fetch_add(1);
            while ((end = p->published.load()) == pos && !p->quit.load())
                p->work.wait(lock);
            p->sleepers.fetch_sub(1);
            if (end == pos)
                return; // asked to stop, with nothing left to do
        }
        uint64_t t0 = Ticks();
        while (pos < end)
        {
            const Command* c = (const Command*)(p->ring + pos % kRingBytes);
            Run(*p, c, band, &w.pixels);
            pos += c->bytes;
            const uint64_t t1 = Ticks();
            w.busy += t1 - t0;
            w.lastEnd = t0 = t1;
            if (pos >= end)
            {
                w.preemptions.store(Preemptions(), std::memory_order_relaxed);
                w.cpu.store(CurrentProcessor(), std::memory_order_relaxed);
                w.runs.fetch_add(1, std::memory_order_relaxed);
            }
            w.done.store(pos);
            if (p->waiting.load() && pos >= p->waitingFor.load())
            {
                std::lock_guard<std::mutex> lock(p->mutex);
                p->idle.notify_all();
            }
        }
    }
}

void Wake(Pool& p)
{
    p.unwoken = 0;
    if (p.sleepers.load() > 0)
    {
        {
            std::lock_guard<std::mutex> lock(p.mutex);
        }
        p.work.notify_all();
    }
}

bool AllDone(Pool& p, uint64_t position)
{
    for (int i = 1; i < p.threads; i++)
        if (p.workers[i].done.load() < position)
            return false;
    return true;
}

// Waits until every worker has read the ring up to `position`.
void WaitFor(Pool& p, uint64_t position)
{
    if (!p.started)
        return;
    Wake(p);
    // The caller's own band first, while the others draw theirs.
    Worker& own = p.workers[0];
    uint64_t pos = own.done.load(std::memory_order_relaxed);
    if (pos < position)
    {
        const uint64_t t0 = Ticks();
        while (pos < position)
        {
            const Command* c = (const Command*)(p.ring + pos % kRingBytes);
            Run(p, c, 0, &own.pixels);
            pos += c->bytes;
        }
        own.lastEnd = Ticks();
        own.busy += own.lastEnd - t0;
        own.done.store(pos, std::memory_order_relaxed);
    }
    p.waited = 0;
    p.waitedTicks = 0;
    if (AllDone(p, position))
        return;
    const auto since = std::chrono::steady_clock::now();
    const uint64_t sinceTicks = Ticks();
    for (int i = 0; i < kCallerSpins && !AllDone(p, position); i++)
        Pause();
    if (!AllDone(p, position))
    {
        std::unique_lock<std::mutex> lock(p.mutex);
        p.waitingFor.store(position);
        p.waiting.store(true);
        while (!AllDone(p, position))
            p.idle.wait(lock);
        p.waiting.store(false);
    }
    p.waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    p.waitedTicks = Ticks() - sinceTicks;
}

// The caller draws every command itself for `seconds` from now. Only after a finish: no
// queued command may wait then, or the caller's would overtake it.
void DrawAlone(Pool& p, double seconds)
{
    p.aloneUntil = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(seconds));
}

// After a finish: whether the threads got in each other's way, which makes the caller draw
// alone for a while. They did when the system keeps a worker on the caller's processor (where
// it only takes the caller's time), or stopped a worker the caller waited for longer than it
// drew itself since the last finish (another program shares that worker's processor). The
// counts are read whatever the outcome, so that only what happened since counts next time.
void NoteStalls(Pool& p, uint64_t ownTicks)
{
    const int cpu = CurrentProcessor();
    bool preempted = false, shared = false;
    for (int i = 1; i < p.threads; i++)
    {
        Worker& w = p.workers[i];
        const long n = w.preemptions.load(std::memory_order_relaxed);
        const long runs = w.runs.load(std::memory_order_relaxed);
        preempted |= n != w.preemptionsSeen;
        shared |= runs != w.runsSeen && cpu >= 0 && w.cpu.load(std::memory_order_relaxed) == cpu;
        w.preemptionsSeen = n;
        w.runsSeen = runs;
    }
    p.sharedFinishes = (uint8_t)(p.sharedFinishes << 1 | (shared ? 1 : 0));
    const bool stalled = p.waited > kStallSeconds && p.waitedTicks > ownTicks;
    if (__builtin_popcount(p.sharedFinishes) >= kSharedFinishes || (preempted && stalled))
    {
        DrawAlone(p, p.aloneFor);
        p.aloneFor = p.aloneFor * 2 < kAloneLongest ? p.aloneFor * 2 : kAloneLongest;
        p.calmFinishes = 0;
    }
    else if (++p.calmFinishes >= kCalmFinishes)
        p.aloneFor = kAloneShortest;
}

// Whether the caller draws alone now (no queued command waits then).
bool Alone(Pool& p)
{
    if (p.aloneUntil == std::chrono::steady_clock::time_point{})
        return false;
    if (std::chrono::steady_clock::now() < p.aloneUntil)
        return true;
    // What the system did while the caller drew alone says nothing of the threads together.
    p.aloneUntil = {};
    p.sharedFinishes = 0;
    for (int i = 1; i < p.threads; i++)
    {
        p.workers[i].preemptionsSeen = p.workers[i].preemptions.load(std::memory_order_relaxed);
        p.workers[i].runsSeen = p.workers[i].runs.load(std::memory_order_relaxed);
    }
    return false;
}

// Moves the band boundaries after a stretch of work (every worker idle): towards the split
// under which all would have finished together, were each band's work spread evenly over its
// rows and each thread to start when it did.
void Rebalance(Pool& p)
{
    const int n = p.threads;
    double work[RASTER_MAX_THREADS], start[RASTER_MAX_THREADS], want[RASTER_MAX_THREADS];
    double total = 0, starts = 0;
    for (int i = 0; i < n; i++)
    {
        Worker& w = p.workers[i];
        work[i] = (double)w.busy;
        // When the thread could have drawn a band of no work: its first command's start.
        start[i] = 0;
        if (w.busy && w.lastEnd - w.busy > p.stretchStart)
            start[i] = (double)(w.lastEnd - w.busy - p.stretchStart);
        total += work[i];
        starts += start[i];
        w.busy = 0;
    }
    p.stretchStart = Ticks();
    // Only the long stretches (a scene, not a clear between scenes) move the bands.
    p.largest = total > p.largest * 0.95 ? total : p.largest * 0.95;
    if (total <= 0 || total < p.largest * 0.5)
        return;
    // Each thread's work were all to end at the same moment.
    const double end = (total + starts) / n;
    double wanted = 0;
    for (int i = 0; i < n; i++)
    {
        want[i] = end > start[i] ? end - start[i] : 0;
        wanted += want[i];
    }
    // The new boundaries where the work before them, band by band, reaches the wanted sums;
    // halfway there, and at least a few rows a band.
    const double minimum = kWhole / (8.0 * n);
    double before = 0, reach = 0;
    int band = 0;
    uint32_t bound[RASTER_MAX_THREADS + 1];
    bound[0] = 0;
    for (int k = 1; k < n; k++)
    {
        reach += want[k - 1] * total / wanted;
        while (band < n - 1 && before + work[band] < reach)
            before += work[band++];
        const double from = p.bound[band], width = (double)p.bound[band + 1] - from;
        double at = work[band] > 0 ? from + (reach - before) / work[band] * width : from;
        at = at > kWhole ? kWhole : at;
        at = p.bound[k] + 0.5 * (at - p.bound[k]);
        const double low = bound[k - 1] + minimum, high = kWhole - (n - k) * minimum;
        at = at < low ? low : at > high ? high : at;
        bound[k] = (uint32_t)at;
    }
    for (int k = 1; k < n; k++)
        p.bound[k] = bound[k];
}

void FinishLocked(Pool& p)
{
    const bool work = p.started && p.workers[0].done.load(std::memory_order_relaxed) < p.written;
    WaitFor(p, p.written);
    p.rangeCount = 0;
    p.rangesFull = false;
    if (work)
    {
        const uint64_t own = p.workers[0].busy; // the caller's drawing, before Rebalance resets it
        Rebalance(p);
        NoteStalls(p, own);
    }
}

void Start(Pool& p)
{
    // What the processor has is found once, lazily, by whichever thread asks first: ask
    // before there are other threads.
    CpuLevelSupported();
    if (!p.ring)
        p.ring = (BYTE*)aligned_alloc(kAlign, kRingBytes);
    p.workers = new Worker[p.threads];
    for (int i = 0; i <= p.threads; i++)
        p.bound[i] = (uint32_t)((uint64_t)kWhole * i / p.threads);
    p.stretchStart = Ticks();
    p.largest = 0;
    p.written = 0;
    p.published.store(0);
    p.quit.store(false);
    for (int i = 1; i < p.threads; i++)
        p.workers[i].thread = std::thread(WorkerMain, &p, i);
    p.started = true;
}

void Stop(Pool& p)
{
    if (!p.started)
        return;
    FinishLocked(p);
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.quit.store(true);
    }
    p.work.notify_all();
    for (int i = 1; i < p.threads; i++)
        p.workers[i].thread.join();
    delete[] p.workers;
    p.workers = nullptr;
    p.started = false;
    p.aloneUntil = {};
    p.aloneFor = kAloneShortest;
    p.calmFinishes = 0;
}

// The pool with its thread count settled; workers started when there are several.
Pool& Ready()
{
    Pool& p = ThePool();
    if (p.threads == 0)
        p.threads = DefaultThreads();
    if (p.threads > 1 && !p.started)
        Start(p);
    return p;
}

// Room for a command of `bytes` (a multiple of kAlign) at the end of the ring, once the
// workers have read what was there.
Command* Reserve(Pool& p, size_t bytes)
{
    size_t offset = p.written % kRingBytes;
    if (offset + bytes > kRingBytes)
    {
        const size_t rest = kRingBytes - offset;
        if (p.written + rest > kRingBytes)
            WaitFor(p, p.written + rest - kRingBytes);
        Command* skip = (Command*)(p.ring + offset);
        skip->kind = CMD_SKIP;
        skip->bytes = (uint32_t)rest;
        p.written += rest;
        p.published.store(p.written); // what follows may wait for the workers to pass it
        offset = 0;
    }
    if (p.written + bytes > kRingBytes)
        WaitFor(p, p.written + bytes - kRingBytes);
    Command* c = (Command*)(p.ring + offset);
    c->bytes = (uint32_t)bytes;
    return c;
}

void Publish(Pool& p, Command* c, const RasterTarget* target)
{
    p.written += c->bytes;
    TrackTarget(p, target);
    p.published.store(p.written);
    if (++p.unwoken >= kWakeAfter)
        Wake(p);
}

// Queues a clear for the workers, or runs it at once with one thread.
void QueueClear(CommandKind kind, const RasterTarget* target, const RECT* rect, D3DCOLOR color,
                float z, BOOL clearDepth, DWORD stencil, BOOL clearStencil)
{
    if (!target || !rect || rect->left >= rect->right || rect->top >= rect->bottom)
        return;
    Pool& p = ThePool();
    std::lock_guard<std::mutex> lock(p.caller);
    Ready();
    if (p.threads == 1 || Alone(p))
    {
        if (kind == CMD_CLEAR_COLOR)
            RasterClearColor(target, rect, color);
        else
            RasterClearDepth(target, rect, z, clearDepth, stencil, clearStencil);
        return;
    }
    Command* c = Reserve(p, kHeaderBytes);
    c->kind = kind;
    c->target = *target;
    c->rect = *rect;
    c->color = color;
    c->z = z;
    c->clearDepth = clearDepth;
    c->stencil = stencil;
    c->clearStencil = clearStencil;
    Publish(p, c, target);
}

// Queues a draw; false when it does not fit the ring (the caller then draws it itself).
bool QueueDraw(Pool& p, const RasterTarget* target, const RasterState* state,
               D3DPRIMITIVETYPE type, const D3DTLVERTEX* vertices, DWORD vertexCount,
               const WORD* indices, DWORD count)
{
    const size_t bytes =
        (kHeaderBytes + (size_t)count * sizeof(D3DTLVERTEX) + kAlign - 1) & ~(kAlign - 1);
    if (bytes > kRingBytes)
        return false;
    Command* c = Reserve(p, bytes);
    c->kind = CMD_DRAW;
    c->target = *target;
    c->state = *state;
    c->type = type;
    c->count = count;
    // The vertices in drawing order; an index past the vertices becomes a vertex the set-up
    // drops, as it drops the index.
    D3DTLVERTEX* out = (D3DTLVERTEX*)((BYTE*)c + kHeaderBytes);
    if (!indices && count <= vertexCount)
        memcpy(out, vertices, (size_t)count * sizeof(D3DTLVERTEX));
    else
        for (DWORD i = 0; i < count; i++)
        {
            DWORD index = indices ? indices[i] : i;
            if (index < vertexCount)
                out[i] = vertices[index];
            else
            {
                memset(&out[i], 0, sizeof(out[i]));
                out[i].sx = out[i].sy = NAN;
            }
        }
    // The rows the draw may reach, for the workers to pass over draws wholly in other bands.
    // A y the set-up drops (not finite, or far outside) is left out.
    float lo = INFINITY, hi = -INFINITY;
    for (DWORD i = 0; i < count; i++)
    {
        const float y = out[i].sy;
        if (fabsf(y) <= 1.0e7f)
        {
            lo = y < lo ? y : lo;
            hi = y > hi ? y : hi;
        }
    }
    c->yLo = lo;
    c->yHi = hi;
    Publish(p, c, target);
    return true;
}

bool Drawable(const RasterTarget* target, const RasterState* state, const D3DTLVERTEX* vertices)
{
    return target && target->color && state && vertices && state->viewWidth > 0 &&
           state->viewHeight > 0;
}

} // namespace

int RasterThreadsFromText(const char* text, int fallback)
{
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    errno = 0;
    long n = strtol(text, &end, 10);
    if (errno == 0 && end != text && *end == '\0' && n >= 1 && n <= RASTER_MAX_THREADS)
        return (int)n;
    fprintf(stderr,
            "platform: PLATFORM_THREADS=%s not understood: expected a number of rasteriser "
            "threads from 1 to %d; using %d\n",
            text, RASTER_MAX_THREADS, fallback);
    return fallback;
}

void RasterSetThreads(int count)
{
    Pool& p = ThePool();
    std::lock_guard<std::mutex> lock(p.caller);
    Stop(p);
    p.threads = count <= 0                   ? DefaultThreads()
                : count > RASTER_MAX_THREADS ? RASTER_MAX_THREADS
                                             : count;
}

int RasterThreads(void)
{
    Pool& p = ThePool();
    std::lock_guard<std::mutex> lock(p.caller);
    if (p.threads == 0)
        p.threads = DefaultThreads();
    return p.threads;
}

long RasterDrawPrimitive(const RasterTarget* target, const RasterState* state,
                         D3DPRIMITIVETYPE type, const D3DTLVERTEX* vertices, DWORD vertexCount,
                         const WORD* indices, DWORD count)
{
    if (!Drawable(target, state, vertices))
        return 0;
    Pool& p = ThePool();
    std::lock_guard<std::mutex> lock(p.caller);
    Ready();
    FinishLocked(p);
    for (int i = 0; i < p.threads && p.started; i++)
        p.workers[i].pixels = 0;
    if (p.threads == 1 || Alone(p) ||
        !QueueDraw(p, target, state, type, vertices, vertexCount, indices, count))
        return RasterDrawRows(target, state, type, vertices, vertexCount, indices, count, 0,
                              INT_MAX);
    FinishLocked(p);
    long pixels = 0;
    for (int i = 0; i < p.threads; i++)
        pixels += p.workers[i].pixels;
    return pixels;
}

void RasterQueuePrimitive(const RasterTarget* target, const RasterState* state,
                          D3DPRIMITIVETYPE type, const D3DTLVERTEX* vertices, DWORD vertexCount,
                          const WORD* indices, DWORD count)
{
    if (!Drawable(target, state, vertices))
        return;
    Pool& p = ThePool();
    std::lock_guard<std::mutex> lock(p.caller);
    Ready();
    if (p.threads == 1 || Alone(p))
    {
        RasterDrawRows(target, state, type, vertices, vertexCount, indices, count, 0, INT_MAX);
        return;
    }
    if (!QueueDraw(p, target, state, type, vertices, vertexCount, indices, count))
    {
        FinishLocked(p);
        RasterDrawRows(target, state, type, vertices, vertexCount, indices, count, 0, INT_MAX);
    }
}

void RasterQueueClearColor(const RasterTarget* target, const RECT* rect, D3DCOLOR color)
{
    QueueClear(CMD_CLEAR_COLOR, target, rect, color, 0.0f, FALSE, 0, FALSE);
}

void RasterQueueClearDepth(const RasterTarget* target, const RECT* rect, float z,
                           BOOL clearDepth, DWORD stencil, BOOL clearStencil)
{
    QueueClear(CMD_CLEAR_DEPTH, target, rect, 0, z, clearDepth, stencil, clearStencil);
}

void RasterSplitRows(const double* first, int count)
{
    Pool& p = ThePool();
    std::lock_guard<std::mutex> lock(p.caller);
    Ready();
    FinishLocked(p);
    if (!p.started)
        return;
    for (int k = 1; k < p.threads; k++)
    {
        double f = k < count ? first[k] : 1.0;
        f = f < 0 ? 0 : f > 1 ? 1 : f;
        const uint32_t at = (uint32_t)(f * kWhole);
        p.bound[k] = at < p.bound[k - 1] ? p.bound[k - 1] : at;
    }
}

void RasterDrawAlone(double seconds)
{
    Pool& p = ThePool();
    std::lock_guard<std::mutex> lock(p.caller);
    Ready();
    FinishLocked(p);
    if (p.started)
        DrawAlone(p, seconds);
}

void RasterFinish(void)
{
    Pool& p = ThePool();
    std::lock_guard<std::mutex> lock(p.caller);
    FinishLocked(p);
}

void RasterFinishMemory(const void* memory, size_t bytes)
{
    Pool& p = ThePool();
    std::lock_guard<std::mutex> lock(p.caller);
    if (!p.rangesFull)
    {
        const BYTE* begin = (const BYTE*)memory;
        const BYTE* end = begin + bytes;
        bool touched = false;
        for (int i = 0; i < p.rangeCount && !touched; i++)
            touched = p.ranges[i].begin < end && begin < p.ranges[i].end;
        if (!touched)
            return;
    }
    FinishLocked(p);
}
