// The whole program, frame by frame: the built glimmerine runs headless (shell, scene, text
// overlay and platform, nothing re-created here) at a size, with a number of rasteriser
// threads. Each case starts it twice, for kLead frames and for kLead + frames (AUTOKILL_TIME);
// start-up and shut-down cost the same in both runs, so the difference is the cost of the
// frames. CPU time is the child's user + system time of all its threads (wait4); wall time
// runs from the start to the end of each child.
//
// The frame of the frame benchmark (d3d_frame.h) runs first in this process on one thread,
// and every case reports its ratios to that frame:
//   cpu_ms     CPU milliseconds per frame           fps        frames per wall-clock second
//   cpu_ratio  CPU per frame / the frame's CPU      wall_ratio wall time per frame / the frame's
// Cases:
//   BM_Demo            a window of w x h on a 1280x1024 desktop of bpp bits
//   BM_DemoFullScreen  full screen at the desktop's own size, w x h at 32 bits
//   BM_DemoBusyCore    as BM_Demo, with a competing busy loop on the first processor this
//                      benchmark may use (run it under `taskset -c A,B`: the loop takes A)
// threads 0: PLATFORM_THREADS unset, the platform's default. The virtual clock makes every run
// draw the same frames.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <string>
#include <vector>

#include "busy_core.h"
#include "d3d_frame.h"

extern char** environ;

namespace
{

const int kLead = 20; // frames of the short run

// Frames the long run draws more: fewer for the largest sizes, which take long per frame.
int MeasuredFrames(int width, int height)
{
    return (long)width * height > 4000000 ? 100 : 200;
}

using bench_frame::Seconds;

// The frame benchmark's frame, per frame on one thread: CPU and wall seconds.
double s_frameCpu, s_frameWall;

void BM_BenchmarkFrame(benchmark::State& state)
{
    if (!bench_frame::MeasureFrames(state, &s_frameCpu, &s_frameWall))
        return;
    state.counters["cpu_ms"] = s_frameCpu * 1e3;
    state.counters["fps"] = 1.0 / s_frameWall;
    state.SetItemsProcessed(state.iterations());
}

struct RunCost
{
    double cpu = 0, wall = 0;
};

struct DemoCase
{
    int width, height, bpp, threads;
    bool fullScreen; // the desktop is width x height x 32 and the program takes all of it
};

// One run of the program for `frames` frames; FALSE (with a reason) unless it ends by AUTOKILL.
bool RunProgram(const DemoCase& c, int frames, RunCost* cost, std::string* why)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; e++)
        if (strncmp(*e, "PLATFORM_", 9) != 0)
            env.push_back(*e);
    char screen[64];
    if (c.fullScreen)
        snprintf(screen, sizeof screen, "PLATFORM_SCREEN=%dx%dx32", c.width, c.height);
    else
        snprintf(screen, sizeof screen, "PLATFORM_SCREEN=1280x1024x%d", c.bpp);
    env.push_back(screen);
    env.push_back("PLATFORM_BACKEND=headless");
    env.push_back("PLATFORM_VSYNC=0");
    env.push_back("PLATFORM_CLOCK=virtual:16");
    env.push_back("PLATFORM_REGISTRY=" GLIM_BENCH_NO_REGISTRY);
    if (c.threads > 0)
        env.push_back("PLATFORM_THREADS=" + std::to_string(c.threads));
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(&s[0]);
    envp.push_back(nullptr);

    std::string options = std::string(c.fullScreen ? "FULLSCREEN BPP=32 " : "") +
                          "WIDTH=" + std::to_string(c.width) +
                          " HEIGHT=" + std::to_string(c.height) +
                          " AUTOKILL_TIME=" + std::to_string(frames);
    std::vector<std::string> args = {GLIM_BENCH_PROGRAM};
    for (size_t at = 0, next; at < options.size(); at = next + 1)
    {
        next = options.find(' ', at);
        if (next == std::string::npos)
            next = options.size();
        args.push_back(options.substr(at, next - at));
    }
    std::vector<char*> argv;
    for (std::string& s : args)
        argv.push_back(&s[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    double wall0 = Seconds(CLOCK_MONOTONIC);
    pid_t pid;
    int err = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (err != 0)
    {
        *why = std::string("cannot start ") + argv[0] + ": " + strerror(err);
        return false;
    }
    int status = 0;
    rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid)
    {
        *why = "lost the program's process";
        return false;
    }
    cost->wall = Seconds(CLOCK_MONOTONIC) - wall0;
    cost->cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                usage.ru_stime.tv_usec * 1e-6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 555 % 256)
    {
        *why = "the program did not end by AUTOKILL (status " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

// Runs the case's program pairs, one a benchmark iteration, and reports the costs per frame.
void MeasureDemo(benchmark::State& state, const DemoCase& c)
{
    const int measured = MeasuredFrames(c.width, c.height);
    double cpu = 0, wall = 0;
    long frames = 0;
    for (auto _ : state)
    {
        RunCost lead, full;
        std::string why;
        if (!RunProgram(c, kLead, &lead, &why) || !RunProgram(c, kLead + measured, &full, &why))
        {
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime((full.wall - lead.wall) / measured);
        cpu += full.cpu - lead.cpu;
        wall += full.wall - lead.wall;
        frames += measured;
    }
    if (frames == 0)
        return;
    double cpuPerFrame = cpu / frames, wallPerFrame = wall / frames;
    state.counters["cpu_ms"] = cpuPerFrame * 1e3;
    state.counters["fps"] = 1.0 / wallPerFrame;
    if (s_frameCpu > 0 && s_frameWall > 0)
    {
        state.counters["cpu_ratio"] = cpuPerFrame / s_frameCpu;
        state.counters["wall_ratio"] = wallPerFrame / s_frameWall;
    }
}

void BM_Demo(benchmark::State& state)
{
    MeasureDemo(state, DemoCase{(int)state.range(0), (int)state.range(1), (int)state.range(2),
                                (int)state.range(3), false});
}

void BM_DemoFullScreen(benchmark::State& state)
{
    MeasureDemo(state,
                DemoCase{(int)state.range(0), (int)state.range(1), 32, (int)state.range(2), true});
}

// The busy loop runs through the whole case, both runs of every repetition, and is killed
// when the case ends, however it ends.
void BM_DemoBusyCore(benchmark::State& state)
{
    bench_busy::BusyCore busy;
    if (!busy.Start(-1))
    {
        state.SkipWithError("cannot start the busy loop");
        return;
    }
    state.counters["busy_cpu"] = busy.cpu;
    MeasureDemo(state, DemoCase{(int)state.range(0), (int)state.range(1), (int)state.range(2),
                                (int)state.range(3), false});
}

BENCHMARK(BM_BenchmarkFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void DemoCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h", "bpp", "threads"});
    for (int size : {640, 1024})
        for (int bpp : {32, 16})
            for (int threads : {1, 0})
                b->Args({size, size * 3 / 4, bpp, threads});
}
void FullScreenCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h", "threads"});
    for (int width : {1920, 3840})
        for (int threads : {1, 0})
            b->Args({width, width * 9 / 16, threads});
}

void BusyCoreCases(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"w", "h", "bpp", "threads"});
    for (int threads : {1, 0})
        b->Args({640, 480, 32, threads});
}

#define DEMO_CASE(name, cases)                                                                 \
    BENCHMARK(name)                                                                            \
        ->Apply(cases)                                                                         \
        ->UseManualTime()                                                                      \
        ->Iterations(1)                                                                        \
        ->Repetitions(3)                                                                       \
        ->ReportAggregatesOnly(true)                                                           \
        ->Unit(benchmark::kMillisecond)
DEMO_CASE(BM_Demo, DemoCases);
DEMO_CASE(BM_DemoFullScreen, FullScreenCases);
DEMO_CASE(BM_DemoBusyCore, BusyCoreCases);

} // namespace

int main(int argc, char** argv)
{
    // The frame of the frame benchmark runs on one thread, whatever the caller's setting.
    setenv("PLATFORM_THREADS", "1", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
