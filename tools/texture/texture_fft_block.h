// The transforms of texture_fft.cpp, included once per instruction set inside a namespace of
// its own. Every loop over the kLanes sequences of a block does the same arithmetic in every
// lane, so any vector width gives the same numbers.

// The kLanes values of one element of a block's sequences.
typedef float Lane __attribute__((vector_size(4 * kLanes)));

inline __attribute__((always_inline)) Lane Get(const float* p)
{
    Lane v;
    memcpy(&v, p, sizeof(v));
    return v;
}
inline __attribute__((always_inline)) void Put(float* p, const Lane& v)
{
    memcpy(p, &v, sizeof(v));
}

// Complex values (float pairs) a, b of 8 each into their real and imaginary parts, and back.
inline __attribute__((always_inline)) void Deinterleave(const Lane& a, const Lane& b, Lane* re,
                                                        Lane* im)
{
    *re = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    *im = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
}
inline __attribute__((always_inline)) void Interleave(const Lane& re, const Lane& im, Lane* a,
                                                      Lane* b)
{
    *a = __builtin_shufflevector(re, im, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    *b = __builtin_shufflevector(re, im, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15,
                                 31);
}

// Transposes the 16 x 16 matrix of rows v[0 .. 15]: the off-diagonal blocks of 8, 4, 2 and 1
// change places in turn.
inline __attribute__((always_inline)) void Transpose(Lane v[16])
{
#define GLIM_FFT_LIST(...) __VA_ARGS__
#define GLIM_FFT_SWAP(B, LO, HI)                                                                   \
    for (int i = 0; i < 16; i++)                                                                   \
        if (!(i & B))                                                                              \
        {                                                                                          \
            const Lane a = v[i], b = v[i | B];                                                     \
            v[i] = __builtin_shufflevector(a, b, GLIM_FFT_LIST LO);                                \
            v[i | B] = __builtin_shufflevector(a, b, GLIM_FFT_LIST HI);                            \
        }
    GLIM_FFT_SWAP(8, (0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23),
                  (8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31))
    GLIM_FFT_SWAP(4, (0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27),
                  (4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31))
    GLIM_FFT_SWAP(2, (0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29),
                  (2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31))
    GLIM_FFT_SWAP(1, (0, 16, 2, 18, 4, 20, 6, 22, 8, 24, 10, 26, 12, 28, 14, 30),
                  (1, 17, 3, 19, 5, 21, 7, 23, 9, 25, 11, 27, 13, 29, 15, 31))
#undef GLIM_FFT_SWAP
#undef GLIM_FFT_LIST
}

// One radix-2 stage of butterflies (a, a + half) over the sequences of a block.
inline void Butterflies(float* ar, float* ai, float* br, float* bi, float wr, float wi)
{
    const Lane xr = Get(br), xi = Get(bi), yr = Get(ar), yi = Get(ai);
    const Lane tr = wr * xr - wi * xi;
    const Lane ti = wr * xi + wi * xr;
    Put(br, yr - tr);
    Put(bi, yi - ti);
    Put(ar, yr + tr);
    Put(ai, yi + ti);
}

// Radix-2 FFT over the kLanes interleaved sequences of length n of a block, already in
// bit-reversed order: element k of sequence s is re[k * kLanes + s], im[k * kLanes + s].
// sign +1 or -1 is the sign of the exponent. Stages go two at a time where they can, so the
// data is walked half as often.
void FftBlock(float* re, float* im, const FftTables& t, int sign)
{
    const int n = t.n;
    const size_t m = kLanes;
    int half = 1;
    while (half < n)
    {
        if (half * 4 <= n)
        {
            // Stages of span half and 2 half together on the four points a, b, c, d.
            const int stepA = n / (2 * half), stepB = n / (4 * half);
            for (int start = 0; start < n; start += 4 * half)
            {
                for (int k = 0; k < half; k++)
                {
                    const float war = t.cosine[k * stepA], wai = sign * t.sine[k * stepA];
                    const float wbr = t.cosine[k * stepB], wbi = sign * t.sine[k * stepB];
                    const float wcr = t.cosine[(k + half) * stepB];
                    const float wci = sign * t.sine[(k + half) * stepB];
                    float* r0 = re + (size_t)(start + k) * m;
                    float* i0 = im + (size_t)(start + k) * m;
                    float* r1 = r0 + (size_t)half * m;
                    float* i1 = i0 + (size_t)half * m;
                    float* r2 = r1 + (size_t)half * m;
                    float* i2 = i1 + (size_t)half * m;
                    float* r3 = r2 + (size_t)half * m;
                    float* i3 = i2 + (size_t)half * m;
                    const Lane x0r = Get(r0), x0i = Get(i0), x1r = Get(r1), x1i = Get(i1);
                    const Lane x2r = Get(r2), x2i = Get(i2), x3r = Get(r3), x3i = Get(i3);
                    // First stage: (0, 1) and (2, 3) with the same twiddle.
                    Lane tr = war * x1r - wai * x1i, ti = war * x1i + wai * x1r;
                    const Lane a0r = x0r + tr, a0i = x0i + ti;
                    const Lane a1r = x0r - tr, a1i = x0i - ti;
                    tr = war * x3r - wai * x3i;
                    ti = war * x3i + wai * x3r;
                    const Lane a2r = x2r + tr, a2i = x2i + ti;
                    const Lane a3r = x2r - tr, a3i = x2i - ti;
                    // Second stage: (0, 2) and (1, 3).
                    tr = wbr * a2r - wbi * a2i;
                    ti = wbr * a2i + wbi * a2r;
                    Put(r0, a0r + tr);
                    Put(i0, a0i + ti);
                    Put(r2, a0r - tr);
                    Put(i2, a0i - ti);
                    tr = wcr * a3r - wci * a3i;
                    ti = wcr * a3i + wci * a3r;
                    Put(r1, a1r + tr);
                    Put(i1, a1i + ti);
                    Put(r3, a1r - tr);
                    Put(i3, a1i - ti);
                }
            }
            half *= 4;
        }
        else
        {
            const int step = n / (2 * half);
            for (int start = 0; start < n; start += 2 * half)
                for (int k = 0; k < half; k++)
                    Butterflies(re + (size_t)(start + k) * m, im + (size_t)(start + k) * m,
                                re + (size_t)(start + k + half) * m,
                                im + (size_t)(start + k + half) * m, t.cosine[k * step],
                                sign * t.sine[k * step]);
            half *= 2;
        }
    }
}

// Rows read or written ahead of their turn.
const int kAhead = 32;

// Complex FFT down the columns of a rows x (pairs) complex array (row pitch `pitch`
// floats), and of the extra column array (one complex value per row). Lanes past the last
// column are zero and never written back.
void ColumnFfts(float* plane, float* column, int rows, int pairs, size_t pitch, const FftTables& t,
                float* re, float* im, int sign)
{
    // kColumnBlocks blocks side by side: each visit of a row reads or writes that many
    // blocks' values, whole cache lines together.
    const size_t size = (size_t)rows * kLanes;
    for (int c0 = 0; c0 < pairs; c0 += kColumnBlocks * kLanes)
    {
        int used[kColumnBlocks];
        int blocks = 0;
        for (int b = 0; b < kColumnBlocks; b++)
        {
            const int left = pairs - c0 - b * kLanes;
            used[b] = left <= 0 ? 0 : left < kLanes ? left : kLanes;
            blocks += used[b] > 0;
        }
        for (int y = 0; y < rows; y++)
        {
            const float* src = plane + (size_t)y * pitch + (size_t)c0 * 2;
            // Each row lies in a page of its own, where the processor does not fetch ahead.
            if (y + kAhead < rows)
                for (int b = 0; b < blocks; b++)
                {
                    __builtin_prefetch(src + kAhead * pitch + 32 * b);
                    __builtin_prefetch(src + kAhead * pitch + 32 * b + 16);
                }
            for (int b = 0; b < blocks; b++)
            {
                const float* from = src + 32 * b;
                float* dr = re + b * size + (size_t)t.reverse[y] * kLanes;
                float* di = im + b * size + (size_t)t.reverse[y] * kLanes;
                const int m = used[b];
                if (m == kLanes)
                {
                    Lane r, i;
                    Deinterleave(Get(from), Get(from + 16), &r, &i);
                    Put(dr, r);
                    Put(di, i);
                }
                else
                    for (int s = 0; s < kLanes; s++)
                    {
                        dr[s] = s < m ? from[2 * s] : 0.0f;
                        di[s] = s < m ? from[2 * s + 1] : 0.0f;
                    }
            }
        }
        for (int b = 0; b < blocks; b++)
            FftBlock(re + b * size, im + b * size, t, sign);
        for (int y = 0; y < rows; y++)
        {
            float* dst = plane + (size_t)y * pitch + (size_t)c0 * 2;
            if (y + kAhead < rows)
                for (int b = 0; b < blocks; b++)
                {
                    __builtin_prefetch(dst + kAhead * pitch + 32 * b, 1);
                    __builtin_prefetch(dst + kAhead * pitch + 32 * b + 16, 1);
                }
            for (int b = 0; b < blocks; b++)
            {
                float* to = dst + 32 * b;
                const float* sr = re + b * size + (size_t)y * kLanes;
                const float* si = im + b * size + (size_t)y * kLanes;
                const int m = used[b];
                if (m == kLanes)
                {
                    Lane lo, hi;
                    Interleave(Get(sr), Get(si), &lo, &hi);
                    Put(to, lo);
                    Put(to + 16, hi);
                }
                else
                    for (int s = 0; s < m; s++)
                    {
                        to[2 * s] = sr[s];
                        to[2 * s + 1] = si[s];
                    }
            }
        }
    }
    for (int y = 0; y < rows; y++)
        for (int s = 0; s < kLanes; s++)
        {
            re[(size_t)t.reverse[y] * kLanes + s] = s == 0 ? column[2 * y] : 0.0f;
            im[(size_t)t.reverse[y] * kLanes + s] = s == 0 ? column[2 * y + 1] : 0.0f;
        }
    FftBlock(re, im, t, sign);
    for (int y = 0; y < rows; y++)
    {
        column[2 * y] = re[(size_t)y * kLanes];
        column[2 * y + 1] = im[(size_t)y * kLanes];
    }
}

// Rows y0 .. y0 + m - 1 of n complex values (float pairs) to and from a block, in natural
// order; lanes from m on are zero. Tiles of columns keep both sides in the first-level cache
// (the rows lie a power of two apart, so a row-by-row walk would keep evicting its own lines).
const int kTile = 64;

void GatherRows(const float* plane, int y0, int m, size_t pitch, int n, float* re, float* im)
{
    for (int j0 = 0; j0 < n; j0 += kTile)
    {
        const int j1 = n - j0 < kTile ? n : j0 + kTile;
        if (m == kLanes && (j1 - j0) % 16 == 0)
        {
            // 16 rows by 16 values at a time, turned round in registers.
            for (int j = j0; j < j1; j += 16)
            {
                Lane r[16], i[16];
                for (int s = 0; s < 16; s++)
                {
                    const float* src = plane + (size_t)(y0 + s) * pitch + 2 * (size_t)j;
                    Deinterleave(Get(src), Get(src + 16), &r[s], &i[s]);
                }
                Transpose(r);
                Transpose(i);
                for (int k = 0; k < 16; k++)
                {
                    Put(re + (size_t)(j + k) * kLanes, r[k]);
                    Put(im + (size_t)(j + k) * kLanes, i[k]);
                }
            }
            continue;
        }
        for (int s = 0; s < kLanes; s++)
        {
            if (s >= m)
            {
                for (int j = j0; j < j1; j++)
                    re[(size_t)j * kLanes + s] = im[(size_t)j * kLanes + s] = 0.0f;
                continue;
            }
            const float* src = plane + (size_t)(y0 + s) * pitch;
            for (int j = j0; j < j1; j++)
            {
                re[(size_t)j * kLanes + s] = src[2 * j];
                im[(size_t)j * kLanes + s] = src[2 * j + 1];
            }
        }
    }
}

void ScatterRows(float* plane, int y0, int m, size_t pitch, int n, const float* re, const float* im)
{
    for (int j0 = 0; j0 < n; j0 += kTile)
    {
        const int j1 = n - j0 < kTile ? n : j0 + kTile;
        if (m == kLanes && (j1 - j0) % 16 == 0)
        {
            for (int j = j0; j < j1; j += 16)
            {
                Lane r[16], i[16];
                for (int k = 0; k < 16; k++)
                {
                    r[k] = Get(re + (size_t)(j + k) * kLanes);
                    i[k] = Get(im + (size_t)(j + k) * kLanes);
                }
                Transpose(r);
                Transpose(i);
                for (int s = 0; s < 16; s++)
                {
                    float* dst = plane + (size_t)(y0 + s) * pitch + 2 * (size_t)j;
                    Lane a, b;
                    Interleave(r[s], i[s], &a, &b);
                    Put(dst, a);
                    Put(dst + 16, b);
                }
            }
            continue;
        }
        for (int s = 0; s < m; s++)
        {
            float* dst = plane + (size_t)(y0 + s) * pitch;
            for (int j = j0; j < j1; j++)
            {
                dst[2 * j] = re[(size_t)j * kLanes + s];
                dst[2 * j + 1] = im[(size_t)j * kLanes + s];
            }
        }
    }
}

// Puts the elements of a block's sequences in bit-reversed order.
void BitReverse(float* re, float* im, const FftTables& t)
{
    for (int j = 0; j < t.n; j++)
    {
        const int r = t.reverse[j];
        if (r <= j)
            continue;
        float* a = re + (size_t)j * kLanes;
        float* b = re + (size_t)r * kLanes;
        float* c = im + (size_t)j * kLanes;
        float* d = im + (size_t)r * kLanes;
        const Lane x = Get(a), y = Get(c);
        Put(a, Get(b));
        Put(c, Get(d));
        Put(b, x);
        Put(d, y);
    }
}

// Forward: the transformed complex sequences of a block split into the rows' half spectra.
// Split: E = (Z(k) + conj Z(n-k)) / 2, O = (Z(k) - conj Z(n-k)) / 2i,
// X(k) = E + e^(2 pi i k / columns) O, for k = 0 .. n. X(k) and X(n - k) need the
// same two values, so they replace them in place; X(n) goes to the column array.
// The sequences of the block are the inner loop, so it runs over contiguous values.
void SplitHalfSpectra(float* re, float* im, float* column, int y0, int m, int n,
                      const FftTables& unT)
{
    for (int k = 0; k <= n / 2; k++)
    {
        const int mk = (n - k) % n;
        float* zr = re + (size_t)k * kLanes;
        float* zi = im + (size_t)k * kLanes;
        float* cr = re + (size_t)mk * kLanes;
        float* ci = im + (size_t)mk * kLanes;
        // X(k), and its partner: X(n - k), or X(n) when k = 0.
        const int partner = n - k;
        const float wr = unT.cosine[k], wi = unT.sine[k];
        const float pr = unT.cosine[partner], pi = unT.sine[partner];
        float xr[kLanes], xi[kLanes], yr[kLanes], yi[kLanes];
        for (int s = 0; s < kLanes; s++)
        {
            float er = 0.5f * (zr[s] + cr[s]), ei = 0.5f * (zi[s] - ci[s]);
            // (a + ib) / 2i = (b - ia) / 2
            float or_ = 0.5f * (zi[s] + ci[s]), oi = -0.5f * (zr[s] - cr[s]);
            xr[s] = er + wr * or_ - wi * oi;
            xi[s] = ei + wr * oi + wi * or_;
            // The partner's Z(n - k) and conj Z(k) swap roles.
            er = 0.5f * (cr[s] + zr[s]);
            ei = 0.5f * (ci[s] - zi[s]);
            or_ = 0.5f * (ci[s] + zi[s]);
            oi = -0.5f * (cr[s] - zr[s]);
            yr[s] = er + pr * or_ - pi * oi;
            yi[s] = ei + pr * oi + pi * or_;
        }
        for (int s = 0; s < kLanes; s++)
        {
            zr[s] = xr[s];
            zi[s] = xi[s];
        }
        if (k == 0)
            for (int s = 0; s < m; s++)
            {
                column[2 * (y0 + s)] = yr[s];
                column[2 * (y0 + s) + 1] = yi[s];
            }
        else
            for (int s = 0; s < kLanes; s++)
            {
                cr[s] = yr[s];
                ci[s] = yi[s];
            }
    }
}

// Inverse: half spectrum Y(0 .. n) of each row back to the packed sequence
// C(k) = (E(k) + i O(k)) / 2 with E = Y(k) + conj Y(n-k) and
// O = (Y(k) - conj Y(n-k)) e^(-2 pi i k / columns); its inverse FFT gives
// half the row's values, even ones real and odd ones imaginary. Y(0) and Y(n)
// are their own mirrors: a real row has them real, so only their real parts
// count. (A cropped spectrum may carry imaginary parts there; taking them in
// would leak them into the values.) C(k) and C(n - k) need the same two values, so
// they replace them in place.
void JoinHalfSpectra(float* re, float* im, const float* column, int y0, int m, int n,
                     const FftTables& unT)
{
    float nyq[kLanes];
    for (int s = 0; s < kLanes; s++)
        nyq[s] = s < m ? column[2 * (y0 + s)] : 0.0f;
    for (int k = 0; k <= n / 2; k++)
    {
        const int mk = n - k;
        float* ar = re + (size_t)k * kLanes;
        float* ai = im + (size_t)k * kLanes;
        float* br = re + (size_t)(mk % n) * kLanes;
        float* bi = im + (size_t)(mk % n) * kLanes;
        const float wr = unT.cosine[k], wi = -unT.sine[k];
        const float pr = unT.cosine[mk], pi = -unT.sine[mk];
        float xr[kLanes], xi[kLanes], zr[kLanes], zi[kLanes];
        for (int s = 0; s < kLanes; s++)
        {
            // C(k) from Y(k) and Y(n - k) (k = 0: Y(0) and Y(n), real parts only).
            float yr = ar[s], yi = k == 0 ? 0.0f : ai[s];
            float mr = k == 0 ? nyq[s] : br[s], mi = k == 0 ? 0.0f : -bi[s];
            float er = yr + mr, ei = yi + mi;
            float dr = yr - mr, di = yi - mi;
            float or_ = dr * wr - di * wi, oi = dr * wi + di * wr;
            xr[s] = 0.5f * (er - oi);
            xi[s] = 0.5f * (ei + or_);
            // C(n - k) from Y(n - k) and Y(k).
            yr = br[s];
            yi = bi[s];
            mr = ar[s];
            mi = -ai[s];
            er = yr + mr;
            ei = yi + mi;
            dr = yr - mr;
            di = yi - mi;
            or_ = dr * pr - di * pi;
            oi = dr * pi + di * pr;
            zr[s] = 0.5f * (er - oi);
            zi[s] = 0.5f * (ei + or_);
        }
        for (int s = 0; s < kLanes; s++)
        {
            ar[s] = xr[s];
            ai[s] = xi[s];
        }
        if (k > 0)
            for (int s = 0; s < kLanes; s++)
            {
                br[s] = zr[s];
                bi[s] = zi[s];
            }
    }
}

// The row transforms of kLanes rows from y0 (fewer at the end: the spare lanes are zero and
// never written back).
void RowFfts(float* plane, float* column, int rows, int y0, size_t pitch, const FftTables& rowT,
             const FftTables& unT, float* re, float* im, int direction)
{
    const int n = rowT.n;
    const int m = rows - y0 < kLanes ? rows - y0 : kLanes;
    // Rows as complex sequences z(j) = v(2j) + i v(2j + 1) (forward), or their half spectra.
    GatherRows(plane, y0, m, pitch, n, re, im);
    if (direction == 1)
    {
        BitReverse(re, im, rowT);
        FftBlock(re, im, rowT, 1);
        SplitHalfSpectra(re, im, column, y0, m, n, unT);
    }
    else
    {
        JoinHalfSpectra(re, im, column, y0, m, n, unT);
        BitReverse(re, im, rowT);
        FftBlock(re, im, rowT, -1);
    }
    ScatterRows(plane, y0, m, pitch, n, re, im);
}

void Transform(float* plane, float* column, int rows, int columns, int direction,
               const FftTables& rowT, const FftTables& colT, const FftTables& unT, float* re,
               float* im)
{
    const int n = columns / 2;
    const size_t pitch = (size_t)columns;
    if (direction == -1)
        ColumnFfts(plane, column, rows, n, pitch, colT, re, im, -1);
    for (int y0 = 0; y0 < rows; y0 += kLanes)
        RowFfts(plane, column, rows, y0, pitch, rowT, unT, re, im, direction);
    if (direction == 1)
        ColumnFfts(plane, column, rows, n, pitch, colT, re, im, 1);
}
