// The real two-dimensional FFT and the low-pass filter of the Fourier mipmaps.
#include "texture_fixture.h"
#include "cpu_levels.h"

#include <math.h>
#include <string.h>

#include <complex>

namespace
{

std::vector<float> RandomPlane(int rows, int cols, unsigned seed)
{
    std::vector<float> v((size_t)rows * cols);
    for (float& f : v)
    {
        seed = seed * 1103515245u + 12345u;
        f = (float)((seed >> 16) & 255);
    }
    return v;
}

// X(k1, k2) = sum v(y, x) e^(+2 pi i (k1 y / rows + k2 x / cols)), straight from the sum.
std::complex<double> Dft(const std::vector<float>& v, int rows, int cols, int k1, int k2)
{
    std::complex<double> sum = 0;
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < cols; x++)
        {
            double a = 2 * M_PI * ((double)k1 * y / rows + (double)k2 * x / cols);
            sum += (double)v[(size_t)y * cols + x] * std::complex<double>(cos(a), sin(a));
        }
    return sum;
}

} // namespace

TEST(RealFFT2D, ForwardMatchesTheDirectTransform)
{
    const int sizes[][2] = {{8, 8}, {4, 16}, {16, 4}, {2, 2}, {1, 8}, {32, 32}};
    for (const auto& s : sizes)
    {
        const int rows = s[0], cols = s[1];
        std::vector<float> plane = RandomPlane(rows, cols, (unsigned)(rows * 31 + cols));
        const std::vector<float> data = plane;
        std::vector<float> column(2 * (size_t)rows);
        RealFFT2D(plane.data(), column.data(), rows, cols, 1);
        const double tolerance = 1e-4 * rows * cols * 255;
        for (int k1 = 0; k1 < rows; k1++)
        {
            for (int k2 = 0; k2 < cols / 2; k2++)
            {
                std::complex<double> want = Dft(data, rows, cols, k1, k2);
                ASSERT_NEAR(plane[(size_t)k1 * cols + 2 * k2], want.real(), tolerance)
                    << rows << "x" << cols << " (" << k1 << "," << k2 << ")";
                ASSERT_NEAR(plane[(size_t)k1 * cols + 2 * k2 + 1], want.imag(), tolerance)
                    << rows << "x" << cols << " (" << k1 << "," << k2 << ")";
            }
            std::complex<double> nyq = Dft(data, rows, cols, k1, cols / 2);
            ASSERT_NEAR(column[2 * (size_t)k1], nyq.real(), tolerance) << "column Nyquist " << k1;
            ASSERT_NEAR(column[2 * (size_t)k1 + 1], nyq.imag(), tolerance)
                << "column Nyquist " << k1;
        }
    }
}

TEST(RealFFT2D, InverseGivesHalfTheSizeTimesTheData)
{
    const int sizes[][2] = {{8, 8}, {4, 16}, {16, 4}, {64, 64}, {2, 2}};
    for (const auto& s : sizes)
    {
        const int rows = s[0], cols = s[1];
        std::vector<float> plane = RandomPlane(rows, cols, 7u + rows);
        const std::vector<float> data = plane;
        std::vector<float> column(2 * (size_t)rows);
        RealFFT2D(plane.data(), column.data(), rows, cols, 1);
        RealFFT2D(plane.data(), column.data(), rows, cols, -1);
        const double factor = rows * cols / 2.0;
        for (size_t i = 0; i < data.size(); i++)
            ASSERT_NEAR(plane[i] / factor, data[i], 1e-3) << rows << "x" << cols << " at " << i;
    }
}

TEST(RealFFT2D, InverseTakesOnlyTheRealPartOfSelfConjugateCoefficients)
{
    // A spectrum whose self-conjugate coefficients, (0, 0), (rows/2, 0), (0, cols/2) and
    // (rows/2, cols/2), carry imaginary parts (as a cropped spectrum does) inverts as if
    // they were real: a real result cannot hold them.
    const int rows = 8, cols = 8;
    std::vector<float> plane = RandomPlane(rows, cols, 99u), column(2 * (size_t)rows);
    RealFFT2D(plane.data(), column.data(), rows, cols, 1);
    std::vector<float> clean = plane, cleanColumn = column;
    plane[1] += 500.0f;
    plane[(size_t)rows / 2 * cols + 1] -= 300.0f;
    column[1] += 200.0f;
    column[rows + 1] += 700.0f;
    RealFFT2D(plane.data(), column.data(), rows, cols, -1);
    RealFFT2D(clean.data(), cleanColumn.data(), rows, cols, -1);
    for (size_t i = 0; i < plane.size(); i++)
        ASSERT_NEAR(plane[i], clean[i], 1e-2) << i;
}

TEST(RealFFT2D, EveryVectorLevelGivesTheSameNumbers)
{
    // Sizes with full and partial blocks of rows and columns, both directions.
    const int sizes[][2] = {{64, 64}, {32, 128}, {8, 16}, {2, 256}, {256, 2}};
    for (const auto& s : sizes)
    {
        const int rows = s[0], cols = s[1];
        const std::vector<float> data = RandomPlane(rows, cols, 5u + rows * 7 + cols);
        std::vector<float> forward, backward, forwardColumn;
        for (CpuLevel level : CpuLevelsHere({CPU_SSE2, CPU_AVX2, CPU_AVX512}))
        {
            ASSERT_EQ(RealFFT2DSetVectorLevel(level), level);
            std::vector<float> plane = data, column(2 * (size_t)rows);
            RealFFT2D(plane.data(), column.data(), rows, cols, 1);
            std::vector<float> spectrum = plane, spectrumColumn = column;
            RealFFT2D(plane.data(), column.data(), rows, cols, -1);
            if (level == CPU_SSE2)
            {
                forward = spectrum;
                forwardColumn = spectrumColumn;
                backward = plane;
                continue;
            }
            EXPECT_EQ(0, memcmp(spectrum.data(), forward.data(), forward.size() * sizeof(float)))
                << rows << "x" << cols << " forward, level " << CpuLevelName(level);
            EXPECT_EQ(0, memcmp(spectrumColumn.data(), forwardColumn.data(),
                                forwardColumn.size() * sizeof(float)))
                << rows << "x" << cols << " column array, level " << CpuLevelName(level);
            EXPECT_EQ(0, memcmp(plane.data(), backward.data(), backward.size() * sizeof(float)))
                << rows << "x" << cols << " inverse, level " << CpuLevelName(level);
        }
    }
    RealFFT2DSetVectorLevel(CPU_AVX512);
    SKIP_IF_CPU_LACKS({CPU_SSE2, CPU_AVX2, CPU_AVX512});
}

TEST(RealFFT2D, RefusesSizesThatAreNotPowersOfTwo)
{
    DebugCapture dbg;
    std::vector<float> plane(12, 1.0f), column(6, 0.0f);
    RealFFT2D(plane.data(), column.data(), 3, 4, 1);
    EXPECT_EQ(dbg.Text(), "RealFFT2D : Data array size does not match parameters\n");
    EXPECT_EQ(plane[5], 1.0f);
}

TEST(ApplyLowPassFilter, OrdersAndCutOff)
{
    const int n = 8;
    auto filtered = [&](int order)
    {
        std::vector<float> plane((size_t)n * n, 1.0f), column(2 * n, 1.0f);
        ApplyLowPassFilter(plane.data(), column.data(), n, 0.5f, order);
        return std::make_pair(plane, column);
    };
    // Orders 0 and 1 leave the spectrum alone.
    for (int order : {0, 1})
    {
        auto r = filtered(order);
        for (float f : r.first)
            ASSERT_EQ(f, 1.0f);
    }
    // Order 2: H = 1 - 4 r^2 with r in cycles per sample; zero frequency keeps 1.
    auto r2 = filtered(2);
    EXPECT_FLOAT_EQ(r2.first[0], 1.0f);
    // Row 0, column frequency 1: u = 1/8, H = 1 - 4/64.
    EXPECT_NEAR(r2.first[2], 1.0 - 4.0 / 64, 1e-6);
    // Row index 1 (v = 1/8), column 2 (u = 2/8): H = 1 - 4 (1/64 + 4/64).
    EXPECT_NEAR(r2.first[1 * n + 4], 1.0 - 4.0 * 5 / 64, 1e-6);
    // Row n - 1 stands for frequency -1: the same v as row 1.
    EXPECT_NEAR(r2.first[(n - 1) * n + 4], r2.first[1 * n + 4], 1e-6);
    // The row-Nyquist row (v = 1/2) is cleared; the column array takes the row's last H.
    for (int j = 0; j < n; j++)
        EXPECT_EQ(r2.first[(n / 2) * n + j], 0.0f);
    EXPECT_NEAR(r2.second[0], r2.first[n - 2], 1e-6);
    // Higher orders keep more of the band: at r = 0.25, order 2 gives 0.75, order 8 more.
    auto r8 = filtered(8);
    EXPECT_GT(r8.first[4], r2.first[4]);
    EXPECT_NEAR(r2.first[4], 0.75, 1e-6);
    // Order 22 acts as order 20.
    auto r20 = filtered(20), r22 = filtered(22);
    EXPECT_EQ(r20.first, r22.first);
}

TEST(ApplyLowPassFilter, WrongParameters)
{
    DebugCapture dbg;
    std::vector<float> plane(16, 1.0f), column(8, 1.0f);
    ApplyLowPassFilter(plane.data(), column.data(), 4, 0.0f, 4);
    ApplyLowPassFilter(NULL, column.data(), 4, 0.5f, 4);
    EXPECT_EQ(dbg.Text(),
              "ApplyLowPassFilter : Wrong parameters\nApplyLowPassFilter : Wrong parameters\n");
    EXPECT_EQ(plane[3], 1.0f);
}
