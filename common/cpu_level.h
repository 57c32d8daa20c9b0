// cpu_level.h - how far the processor's vector instructions go.
//
// One scale for every module that picks its kernels when the program runs (the rasteriser,
// the pixel codecs, the texture toolkit), and the one place that asks the processor. A module
// runs, at a given level, the widest kernels it has at or below it: asking for more than the
// processor has gives the processor's highest, and each module's hook to force a level (for
// tests and comparisons) says which level it now runs.
//
// Header-only and needing nothing but the compiler, so the platform layer and every system
// module may include it.
#ifndef CPU_LEVEL_H
#define CPU_LEVEL_H

enum CpuLevel
{
    CPU_PLAIN = 0,  // no vector instructions beyond what the compiler picks for plain code
    CPU_SSE2 = 1,   // 128-bit integer and float vectors (every x86-64 processor)
    CPU_AVX2 = 2,   // 256-bit vectors, with fused multiply-add
    CPU_AVX512 = 3, // 512-bit vectors: AVX-512 F, BW, VL and DQ
};

// The highest level this processor runs, asked once.
inline CpuLevel CpuLevelSupported(void)
{
#if defined(__x86_64__) || defined(__i386__)
    static const CpuLevel level = []
    {
        __builtin_cpu_init();
        if (!__builtin_cpu_supports("sse2"))
            return CPU_PLAIN;
        if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
            return CPU_SSE2;
        if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
            !__builtin_cpu_supports("avx512vl") || !__builtin_cpu_supports("avx512dq"))
            return CPU_AVX2;
        return CPU_AVX512;
    }();
    return level;
#else
    return CPU_PLAIN;
#endif
}

// `level` held to the scale and to what this processor runs.
inline CpuLevel CpuLevelLimit(int level)
{
    const CpuLevel top = CpuLevelSupported();
    return level < CPU_PLAIN ? CPU_PLAIN : level > top ? top : (CpuLevel)level;
}

// The level's name, for messages: "plain", "SSE2", "AVX2", "AVX-512".
inline const char* CpuLevelName(CpuLevel level)
{
    switch (level)
    {
        case CPU_SSE2:
            return "SSE2";
        case CPU_AVX2:
            return "AVX2";
        case CPU_AVX512:
            return "AVX-512";
        default:
            return "plain";
    }
}

#endif
