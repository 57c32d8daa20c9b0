// cpu_levels.h - running a test's work at every vector level a module has.
//
// A level the processor lacks is never stood in for by another: the loop runs the levels the
// processor has, and the test then ends as skipped, naming the levels it could not run.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu_level.h"

// `wanted` cut to the levels this processor runs (in the order given).
inline std::vector<CpuLevel> CpuLevelsHere(std::initializer_list<CpuLevel> wanted)
{
    std::vector<CpuLevel> here;
    for (CpuLevel level : wanted)
        if (level <= CpuLevelSupported())
            here.push_back(level);
    return here;
}

// The names of the levels of `wanted` this processor lacks, or "" when it has them all.
inline std::string CpuLevelsMissing(std::initializer_list<CpuLevel> wanted)
{
    std::string missing;
    for (CpuLevel level : wanted)
        if (level > CpuLevelSupported())
            missing += std::string(missing.empty() ? "" : ", ") + CpuLevelName(level);
    return missing;
}

// Ends the test as skipped when the processor lacks any level of `wanted` (the levels it has
// were tested; their failures stand).
#define SKIP_IF_CPU_LACKS(...)                                                                     \
    do                                                                                             \
    {                                                                                              \
        const std::string missing_ = CpuLevelsMissing(__VA_ARGS__);                                \
        if (!missing_.empty())                                                                     \
            GTEST_SKIP() << "this processor lacks " << missing_ << ": not tested there";          \
    } while (0)

// The rasteriser's levels: plain stages, AVX2 stages and kernels, AVX-512 batch kernels.
#define RASTER_LEVELS {CPU_PLAIN, CPU_AVX2, CPU_AVX512}
