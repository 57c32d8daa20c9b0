// busy_core.h: a competing program for a benchmark case, as a browser or a build would be on
// a desktop: a child process that spins on one processor for as long as the case runs. The
// guard kills it when it goes out of scope (the case's end, or its failure), and the child
// dies with the benchmark should the benchmark itself die.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench_busy
{

// The first processor this process may run on: the one the busy loop takes, so that under
// `taskset -c A,B` the loop shares core A with the program measured.
inline int FirstAllowedCpu()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &set))
            return cpu;
    return -1;
}

struct BusyCore
{
    pid_t pid = -1;
    int cpu = -1;

    // Starts the loop on `core` (negative: the first allowed processor); false if it cannot.
    bool Start(int core)
    {
        cpu = core >= 0 ? core : FirstAllowedCpu();
        if (cpu < 0)
            return false;
        const pid_t parent = getpid();
        pid = fork();
        if (pid < 0)
            return false;
        if (pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(0);
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            if (sched_setaffinity(0, sizeof one, &one) != 0)
                _exit(1);
            for (volatile unsigned long n = 0;; n = n + 1)
            {
            }
        }
        return true;
    }

    void Stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }

    ~BusyCore() { Stop(); }
};

} // namespace bench_busy
