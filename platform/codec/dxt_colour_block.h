// The colour encoder, included once per instruction set (see dxt_colour.cpp), inside a namespace
// of its own and with DXT_LANES, the pixels per vector, defined.

// ---------------------------------------------------------------------------------------------
// Block data
// ---------------------------------------------------------------------------------------------
struct ColourSet
{
    alignas(64) float r[16];
    alignas(64) float g[16];
    alignas(64) float b[16];
    alignas(64) float weight[16]; // 1 for the pixels that take part, else 0
    alignas(64) int used[16];     // the same as 1 or 0 (inside the image and not transparent)
    int count;
    int sum[3];       // of the used pixels
    int spread;       // the largest difference between two used pixels in one channel
    BOOL transparent; // some pixel inside the image is transparent (DXT1 only)
};

struct Endpoints
{
    int q[2][3]; // [end][channel] 5/6/5-bit values
};

// Decoded colours of a rounded pair, entry by entry as the decoder makes them.
struct Palette
{
    float v[4][4]; // [entry][channel], channel 3 unused
    float w0[4];   // weight of end 0 in each entry, in thirds (halves for three colours)
    int entries;
};

// Sums over the used pixels, for choices made, of the weight w0 of end 0 in the chosen entry
// (in thirds, or halves), its square, and its product with each channel: the least-squares
// ends of those choices follow from them.
struct Moments
{
    float w0, w00, w0p[3];
};

inline void MakePalette(const Endpoints& e, BOOL three, Palette* p)
{
    // The three channels side by side.
    const I4 c0 = {g_Quant.i5[e.q[0][0]], g_Quant.i6[e.q[0][1]], g_Quant.i5[e.q[0][2]], 0};
    const I4 c1 = {g_Quant.i5[e.q[1][0]], g_Quant.i6[e.q[1][1]], g_Quant.i5[e.q[1][2]], 0};
    I4 e2, e3;
    if (three)
    {
        e2 = (c0 + c1) >> 1;
        e3 = (I4){}; // never looked at
    }
    else
    {
        // x / 3 for 0 <= x < 768.
        e2 = ((2 * c0 + c1) * 43691) >> 17;
        e3 = ((c0 + 2 * c1) * 43691) >> 17;
    }
    const F4 v[4] = {__builtin_convertvector(c0, F4), __builtin_convertvector(c1, F4),
                     __builtin_convertvector(e2, F4), __builtin_convertvector(e3, F4)};
    memcpy(p->v, v, sizeof(v));
    static const float w4[4] = {3, 0, 2, 1}, w3[4] = {2, 0, 1, 0};
    memcpy(p->w0, three ? w3 : w4, sizeof(p->w0));
    p->entries = three ? 3 : 4;
}

// ---------------------------------------------------------------------------------------------
// Vector kernels, N = DXT_LANES lanes wide (4, 8 or 16 pixels at a time).
// ---------------------------------------------------------------------------------------------

template <int N> DXT_INLINE typename Lanes<N>::F Load(const float* p)
{
    typename Lanes<N>::F v;
    memcpy(&v, p, sizeof(v));
    return v;
}

DXT_INLINE float SumOf(const F4& v)
{
    F4 h = v + __builtin_shufflevector(v, v, 2, 3, 0, 1);
    return h[0] + h[1];
}
DXT_INLINE float SumOf(const F8& v)
{
    return SumOf(__builtin_shufflevector(v, v, 0, 1, 2, 3) +
                 __builtin_shufflevector(v, v, 4, 5, 6, 7));
}
DXT_INLINE float SumOf(const F16& v)
{
    return SumOf(__builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7) +
                 __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15));
}
template <int N> DXT_INLINE float Sum(const typename Lanes<N>::F& v)
{
    return SumOf(v);
}

// Largest and smallest lane.
DXT_INLINE float MaxOf(const F4& v)
{
    F4 a = v, b = __builtin_shufflevector(v, v, 2, 3, 0, 1); // one type for both compilers
    F4 h = a > b ? a : b;
    return h[0] > h[1] ? h[0] : h[1];
}
DXT_INLINE float MaxOf(const F8& v)
{
    F4 a = __builtin_shufflevector(v, v, 0, 1, 2, 3), b = __builtin_shufflevector(v, v, 4, 5, 6, 7);
    return MaxOf(a > b ? a : b);
}
DXT_INLINE float MaxOf(const F16& v)
{
    F8 a = __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7),
       b = __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
    return MaxOf(a > b ? a : b);
}
template <int N> DXT_INLINE float Max(const typename Lanes<N>::F& v)
{
    return MaxOf(v);
}
template <int N> DXT_INLINE float Min(const typename Lanes<N>::F& v)
{
    return -MaxOf(-v);
}

// Squared error of the best palette entry for every used pixel; the choices go to `index`
// when it is not null (the first of equally near entries), their moments to `mo` when that is
// not null.
template <int N>
DXT_INLINE float EvaluateBody(const ColourSet& s, const Palette& p, BYTE* index, Moments* mo)
{
    typedef typename Lanes<N>::F F;
    typedef typename Lanes<N>::I I;
    F total = {}, sw0 = {}, sw00 = {}, sw0p[3] = {{}, {}, {}};
    for (int c = 0; c < 16; c += N)
    {
        F r = Load<N>(s.r + c), g = Load<N>(s.g + c), b = Load<N>(s.b + c);
        F dr = r - p.v[0][0], dg = g - p.v[0][1], db = b - p.v[0][2];
        F best = dr * dr + dg * dg + db * db;
        I choice = {};
        F w0 = (F){} + p.w0[0];
        for (int j = 1; j < p.entries; j++)
        {
            dr = r - p.v[j][0];
            dg = g - p.v[j][1];
            db = b - p.v[j][2];
            F d = dr * dr + dg * dg + db * db;
            I closer = d < best;
            best = closer ? d : best;
            if (index)
                choice = closer ? (I){} + j : choice;
            if (mo)
                w0 = closer ? (F){} + p.w0[j] : w0;
        }
        F w = Load<N>(s.weight + c);
        total += best * w;
        if (index)
        {
            int t[N];
            memcpy(t, &choice, sizeof(t));
            for (int i = 0; i < N; i++)
                index[c + i] = (BYTE)t[i];
        }
        if (mo)
        {
            w0 *= w;
            sw0 += w0;
            sw00 += w0 * w0;
            sw0p[0] += w0 * r;
            sw0p[1] += w0 * g;
            sw0p[2] += w0 * b;
        }
    }
    if (mo)
    {
        mo->w0 = Sum<N>(sw0);
        mo->w00 = Sum<N>(sw00);
        for (int k = 0; k < 3; k++)
            mo->w0p[k] = Sum<N>(sw0p[k]);
    }
    return Sum<N>(total);
}

// Adjacent pairs of a, then of b: a's partial sums in the low half, b's in the high half.
DXT_INLINE F4 PairSums(const F4& a, const F4& b)
{
    return __builtin_shufflevector(a, b, 0, 2, 4, 6) + __builtin_shufflevector(a, b, 1, 3, 5, 7);
}
DXT_INLINE F8 PairSums(const F8& a, const F8& b)
{
    return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14) +
           __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
}
DXT_INLINE F16 PairSums(const F16& a, const F16& b)
{
    return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28,
                                   30) +
           __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
}

// The lane sums of twelve vectors (as Sum, all at once): pairs of vectors are summed pairwise
// until each lane holds one whole sum, in the order of the vectors.
template <int N> DXT_INLINE void SumsOf12(const typename Lanes<N>::F v[12], float out[16])
{
    typedef typename Lanes<N>::F F;
    F level[16];
    for (int m = 0; m < 16; m++)
        level[m] = m < 12 ? v[m] : (F){};
    int count = 16;
    for (int width = N; width > 1; width /= 2)
    {
        for (int k = 0; k < count / 2; k++)
            level[k] = PairSums(level[2 * k], level[2 * k + 1]);
        count /= 2;
    }
    memcpy(out, level, sizeof(float) * 16);
}

// The twelve neighbours of a rounded pair: move m (0..11) steps channel m / 4, end 0 down, end 0
// up, end 1 down or end 1 up for m % 4 = 0..3.
struct Neighbours
{
    float v[4][12]; // [entry][move] the moved channel's palette values
    BOOL valid[12];
};

// The four moves of channel k (the others do not depend on that channel's ends).
inline void MakeNeighbours(const Endpoints& e, BOOL three, int k, Neighbours* n)
{
    {
        const int maxv = (1 << kBits[k]) - 1;
        const int* expand = k == 1 ? g_Quant.i6 : g_Quant.i5;
        const int q0 = e.q[0][k], q1 = e.q[1][k];
        const I4 c0 = {expand[q0 > 0 ? q0 - 1 : 0], expand[q0 < maxv ? q0 + 1 : maxv], expand[q0],
                       expand[q0]};
        const I4 c1 = {expand[q1], expand[q1], expand[q1 > 0 ? q1 - 1 : 0],
                       expand[q1 < maxv ? q1 + 1 : maxv]};
        n->valid[4 * k + 0] = q0 > 0;
        n->valid[4 * k + 1] = q0 < maxv;
        n->valid[4 * k + 2] = q1 > 0;
        n->valid[4 * k + 3] = q1 < maxv;
        I4 e2, e3;
        if (three)
        {
            e2 = (c0 + c1) >> 1;
            e3 = (I4){};
        }
        else
        {
            // x / 3 for 0 <= x < 768.
            e2 = ((2 * c0 + c1) * 43691) >> 17;
            e3 = ((c0 + 2 * c1) * 43691) >> 17;
        }
        const F4 v[4] = {__builtin_convertvector(c0, F4), __builtin_convertvector(c1, F4),
                         __builtin_convertvector(e2, F4), __builtin_convertvector(e3, F4)};
        for (int j = 0; j < 4; j++)
            memcpy(&n->v[j][4 * k], &v[j], sizeof(v[j]));
    }
}

// Errors of the twelve neighbours (1e30 for a move out of range). Only the moved channel of the
// palette changes, so each pixel's other channels are summed once.
template <int N>
DXT_INLINE void NeighboursBody(const ColourSet& s, const Palette& pal, const Neighbours& nb,
                               float err[12])
{
    typedef typename Lanes<N>::F F;
    F acc[12];
    for (int m = 0; m < 12; m++)
        acc[m] = (F){};
    const BOOL four = pal.entries == 4;
    for (int c = 0; c < 16; c += N)
    {
        const F p[3] = {Load<N>(s.r + c), Load<N>(s.g + c), Load<N>(s.b + c)};
        const F w = Load<N>(s.weight + c);
        F dc[3][4], total[4];
        for (int j = 0; j < 4; j++)
        {
            for (int k = 0; k < 3; k++)
            {
                F d = p[k] - pal.v[j][k];
                dc[k][j] = d * d;
            }
            total[j] = dc[0][j] + dc[1][j] + dc[2][j];
        }
#pragma GCC unroll 12
        for (int m = 0; m < 12; m++)
        {
            const int end = (m % 4) / 2, k = m / 4;
            const float v[4] = {nb.v[0][m], nb.v[1][m], nb.v[2][m], nb.v[3][m]};
            // The other end's entry is unchanged.
            F t = p[k] - v[end];
            F best = total[1 - end], d = (total[end] - dc[k][end]) + t * t;
            best = d < best ? d : best;
            t = p[k] - v[2];
            d = (total[2] - dc[k][2]) + t * t;
            best = d < best ? d : best;
            if (four)
            {
                t = p[k] - v[3];
                d = (total[3] - dc[k][3]) + t * t;
                best = d < best ? d : best;
            }
            acc[m] += best * w;
        }
    }
    float sums[16];
    SumsOf12<N>(acc, sums);
    for (int m = 0; m < 12; m++)
        err[m] = nb.valid[m] ? sums[m] : 1e30f;
}

// Pixels in order along an axis, split into runs of equal choice, one run per palette entry in
// palette order (end 0, the interpolated entries, end 1): the prefix sums of the channels give
// each split's least-squares error in closed form. With w0 the weight of end 0 in a run's entry
// (3, 2, 1, 0 in thirds; 2, 1, 0 in halves for three colours) and the run boundaries b0 <= b1
// <= b2: sum w0 = b0 + b1 + b2, sum w0^2 = 5 b0 + 3 b1 + b2 (3 b0 + b1 for halves) and sum w0 p
// = P(b0) + P(b1) + P(b2). The error is smallest where the gain
// (C |X|^2 - 2B X.Y + A |Y|^2) / (AC - B^2) is largest.
struct SplitInput
{
    alignas(64) float prefix[3][33]; // [channel][k]: sum of the first k pixels, then the total
    int n;
    BOOL three;
};

// Moves each boundary in turn to its best place between its neighbours, all places at once,
// until none moves (at most four rounds).
template <int N> DXT_INLINE void SplitBody(const SplitInput& in, int b[3])
{
    typedef typename Lanes<N>::F F;
    typedef typename Lanes<N>::I I;
    const int bounds = in.three ? 2 : 3;
    const float S = in.three ? 2.0f : 3.0f, n = (float)in.n;
    static const float kSquare[2][3] = {{5, 3, 1}, {3, 1, 0}};
    const float* square = kSquare[in.three ? 1 : 0];
    F iota;
    for (int i = 0; i < N; i++)
        iota[i] = (float)i;
    for (int round = 0; round < 4; round++)
    {
        BOOL moved = FALSE;
        for (int r = 0; r < bounds; r++)
        {
            const int lo = r > 0 ? b[r - 1] : 0, hi = r < bounds - 1 ? b[r + 1] : in.n;
            float w0 = 0, w00 = 0, X[3] = {0, 0, 0};
            for (int q = 0; q < bounds; q++)
                if (q != r)
                {
                    w0 += (float)b[q];
                    w00 += square[q] * (float)b[q];
                    for (int c = 0; c < 3; c++)
                        X[c] += in.prefix[c][b[q]];
                }
            float best = -1.0f, current = -1.0f;
            int pick = b[r];
            for (int c0 = lo; c0 <= hi; c0 += N)
            {
                const F pos = iota + (float)c0;
                const F sw0 = w0 + pos, sw00 = w00 + square[r] * pos;
                const F A = sw00, B = S * sw0 - sw00, C = (S * S * n - 2.0f * S * sw0) + sw00;
                F x[3], y[3];
                for (int c = 0; c < 3; c++)
                {
                    x[c] = X[c] + Load<N>(in.prefix[c] + c0);
                    y[c] = S * in.prefix[c][in.n] - x[c];
                }
                const F xx = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
                const F xy = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
                const F yy = y[0] * y[0] + y[1] * y[1] + y[2] * y[2];
                const F det = A * C - B * B;
                const I ok = (det > 0.5f) & (pos <= (float)hi);
                const F gain =
                    ok ? ((C * xx - 2.0f * B * xy) + A * yy) / (ok ? det : 1.0f) : (F){} - 1.0f;
                // The first place of the largest gain.
                const float most = Max<N>(gain);
                if (most > best)
                {
                    best = most;
                    pick = c0 + (int)Min<N>(gain == most ? iota : (F){} + (float)N);
                }
                if (b[r] >= c0 && b[r] < c0 + N)
                {
                    float t[N];
                    memcpy(t, &gain, sizeof(t));
                    current = t[b[r] - c0];
                }
            }
            if (pick != b[r] && best > current)
            {
                b[r] = pick;
                moved = TRUE;
            }
        }
        if (!moved)
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Fitting
// ---------------------------------------------------------------------------------------------
struct Fit
{
    Endpoints e;
    Palette pal; // of e
    BYTE index[16];
    Moments mo; // of the choices in index
    float error;
    BOOL three;
};

void Consider(const ColourSet& s, const Endpoints& e, BOOL three, Fit* best)
{
    Palette p;
    MakePalette(e, three, &p);
    BYTE index[16];
    Moments mo;
    float err = EvaluateBody<DXT_LANES>(s, p, index, &mo);
    if (err < best->error)
    {
        best->error = err;
        best->e = e;
        best->pal = p;
        best->three = three;
        best->mo = mo;
        memcpy(best->index, index, 16);
    }
}

// The moments of given choices.
void MomentsOf(const ColourSet& s, const BYTE index[16], BOOL three, Moments* mo)
{
    static const int w4[4] = {3, 0, 2, 1}, w3[4] = {2, 0, 1, 0};
    const int* wt = three ? w3 : w4;
    int w0 = 0, w00 = 0, w0p[3] = {0, 0, 0};
    for (int i = 0; i < 16; i++)
    {
        int w = wt[index[i]] * s.used[i];
        w0 += w;
        w00 += w * w;
        w0p[0] += w * (int)s.r[i];
        w0p[1] += w * (int)s.g[i];
        w0p[2] += w * (int)s.b[i];
    }
    mo->w0 = (float)w0;
    mo->w00 = (float)w00;
    for (int k = 0; k < 3; k++)
        mo->w0p[k] = (float)w0p[k];
}

void Quantize(const float e0[3], const float e1[3], Endpoints* e)
{
    for (int k = 0; k < 3; k++)
    {
        e->q[0][k] = QuantizeChannel(e0[k], kBits[k]);
        e->q[1][k] = QuantizeChannel(e1[k], kBits[k]);
    }
}

// The mean colour, and n^2 times the covariance (entries 00, 01, 02, 11, 12, 22), exactly: the
// sums of products are whole numbers below 2^24, exact in single precision.
void Covariance(const ColourSet& s, float mean[3], float cov[6])
{
    F4 sq4[6] = {{}, {}, {}, {}, {}, {}};
    for (int c = 0; c < 16; c += 4)
    {
        F4 w = Load<4>(s.weight + c);
        F4 r = Load<4>(s.r + c) * w, g = Load<4>(s.g + c) * w, b = Load<4>(s.b + c);
        sq4[0] += r * r;
        sq4[1] += r * g;
        sq4[2] += r * b;
        sq4[3] += g * g;
        sq4[4] += g * b * w;
        sq4[5] += b * b * w;
    }
    const float n = (float)s.count;
    const float sum[3] = {(float)s.sum[0], (float)s.sum[1], (float)s.sum[2]};
    for (int k = 0; k < 3; k++)
        mean[k] = sum[k] / n;
    static const int pair[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int k = 0; k < 6; k++)
        cov[k] = n * Sum<4>(sq4[k]) - sum[pair[k][0]] * sum[pair[k][1]];
}

// The principal axis (unnormalised) by power iteration from the row of the largest diagonal
// entry: four steps, scaled once half way (the entries are below 2^25, so two steps stay far
// below the range of single precision).
void PrincipalAxis(const float cov[6], float v[3])
{
    if (cov[0] >= cov[3] && cov[0] >= cov[5])
        v[0] = cov[0], v[1] = cov[1], v[2] = cov[2];
    else if (cov[3] >= cov[5])
        v[0] = cov[1], v[1] = cov[3], v[2] = cov[4];
    else
        v[0] = cov[2], v[1] = cov[4], v[2] = cov[5];
    for (int it = 0; it < 4; it++)
    {
        float x = cov[0] * v[0] + cov[1] * v[1] + cov[2] * v[2];
        float y = cov[1] * v[0] + cov[3] * v[1] + cov[4] * v[2];
        float z = cov[2] * v[0] + cov[4] * v[1] + cov[5] * v[2];
        v[0] = x;
        v[1] = y;
        v[2] = z;
        if (it == 1)
        {
            float ax = fabsf(x), ay = fabsf(y), az = fabsf(z);
            float m = ax > ay ? (ax > az ? ax : az) : (ay > az ? ay : az);
            if (m < 1e-12f)
                break;
            float im = 1.0f / m;
            v[0] *= im;
            v[1] *= im;
            v[2] *= im;
        }
    }
}

// First end points: the extremes of the colours along their principal axis.
void PrincipalEnds(const ColourSet& s, float e0[3], float e1[3], float axis[3])
{
    float mean[3], cov[6], v[3];
    Covariance(s, mean, cov);
    PrincipalAxis(cov, v);
    float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    axis[0] = v[0];
    axis[1] = v[1];
    axis[2] = v[2];
    if (len2 < 1e-12f)
    {
        for (int k = 0; k < 3; k++)
            e0[k] = e1[k] = mean[k];
        return;
    }
    F4 lo4 = (F4){} + 1e30f, hi4 = (F4){} - 1e30f;
    for (int c = 0; c < 16; c += 4)
    {
        F4 p = (Load<4>(s.r + c) - mean[0]) * v[0] + (Load<4>(s.g + c) - mean[1]) * v[1] +
               (Load<4>(s.b + c) - mean[2]) * v[2];
        I4 used = Load<4>(s.weight + c) > 0.0f;
        lo4 = (used & (p < lo4)) ? p : lo4;
        hi4 = (used & (p > hi4)) ? p : hi4;
    }
    float lo = lo4[0], hi = hi4[0];
    for (int k = 1; k < 4; k++)
    {
        lo = lo4[k] < lo ? lo4[k] : lo;
        hi = hi4[k] > hi ? hi4[k] : hi;
    }
    float inv = 1.0f / len2;
    lo *= inv;
    hi *= inv;
    for (int k = 0; k < 3; k++)
    {
        float a = mean[k] + v[k] * hi, b = mean[k] + v[k] * lo;
        e0[k] = a < 0 ? 0 : (a > 255 ? 255 : a);
        e1[k] = b < 0 ? 0 : (b > 255 ? 255 : b);
    }
}

// For fixed choices the error is, channel by channel, a quadratic in the two (expanded) end
// values. With the entries' weights of the two ends scaled to integers (thirds, or halves for
// the three-colour block) it is A a^2 + 2B ab + C b^2 - 2aX - 2bY + const with integer
// coefficients, known from the moments of the choices. This gives the nearest 5/6/5-bit values
// of its minimum (the final local search takes care of the rounding). FALSE when the choices do
// not determine two ends.
BOOL RoundedLeastSquares(const ColourSet& s, const Moments& mo, BOOL three, Endpoints* out)
{
    // With w1 = S - w0 for every used pixel (S the scale, 3 or 2), and the pixels scaled by S:
    // A = sum w0^2, B = sum w0 w1, C = sum w1^2, X = S sum w0 p, Y = S sum w1 p.
    const int S = three ? 2 : 3, n = s.count;
    const int w0 = (int)mo.w0, w00 = (int)mo.w00;
    int A = w00, B = S * w0 - w00, C = S * S * n - 2 * S * w0 + w00, X[3], Y[3];
    for (int k = 0; k < 3; k++)
    {
        int w0p = (int)mo.w0p[k];
        X[k] = S * w0p;
        Y[k] = S * (S * s.sum[k] - w0p);
    }
    int det = A * C - B * B;
    if (det <= 0)
        return FALSE;
    float inv = 1.0f / (float)det;
    for (int k = 0; k < 3; k++)
    {
        float a = (float)(C * X[k] - B * Y[k]) * inv, b = (float)(A * Y[k] - B * X[k]) * inv;
        out->q[0][k] = QuantizeChannel(a, kBits[k]);
        out->q[1][k] = QuantizeChannel(b, kBits[k]);
    }
    return TRUE;
}

// The pixels in axis order, with end 0 of the current fit at the low end (unused pixels last,
// equal keys in pixel order), ranked for all pixels at once.
void AxisOrder(const ColourSet& s, const float axis[3], const Palette& pal, int order[16])
{
    float sign = (pal.v[0][0] - pal.v[1][0]) * axis[0] + (pal.v[0][1] - pal.v[1][1]) * axis[1] +
                             (pal.v[0][2] - pal.v[1][2]) * axis[2] >
                         0
                     ? -1.0f
                     : 1.0f;
    typedef typename Lanes<DXT_LANES>::F F;
    typedef typename Lanes<DXT_LANES>::I I;
    alignas(64) float key[16];
    for (int i = 0; i < 16; i++)
        key[i] =
            s.used[i] ? sign * (s.r[i] * axis[0] + s.g[i] * axis[1] + s.b[i] * axis[2]) : 1e30f;
    for (int c = 0; c < 16; c += DXT_LANES)
    {
        const F mine = Load<DXT_LANES>(key + c);
        I rank = {}, self;
        for (int i = 0; i < DXT_LANES; i++)
            self[i] = c + i;
        for (int j = 0; j < 16; j++)
            rank -= (key[j] < mine) | ((key[j] == mine) & (j < self));
        for (int i = 0; i < DXT_LANES; i++)
            order[rank[i]] = c + i;
    }
}

// The channels summed in that order (held at the total past the n used pixels).
void OrderPrefixes(const ColourSet& s, const int order[16], int n, SplitInput* in)
{
    const float* channel[3] = {s.r, s.g, s.b};
    for (int c = 0; c < 3; c++)
    {
        float acc = 0;
        in->prefix[c][0] = 0;
        for (int k = 0; k < n; k++)
        {
            acc += channel[c][order[k]];
            in->prefix[c][k + 1] = acc;
        }
        for (int k = n + 1; k <= n + 16; k++)
            in->prefix[c][k] = acc;
    }
}

// Runs in palette order: entry 0, then the interpolated ones, then entry 1.
const BYTE kRunEntry4[4] = {0, 2, 3, 1};
const BYTE kRunEntry3[3] = {0, 2, 1};

// The run boundaries the current choices imply, or equal runs when there are none usable.
void StartingRuns(const ColourSet& s, const Fit* fit, BOOL three, int n, int b[3])
{
    const BYTE* entry = three ? kRunEntry3 : kRunEntry4;
    const int runs = three ? 3 : 4;
    int count[4] = {0, 0, 0, 0};
    if (fit->three == three)
        for (int i = 0; i < 16; i++)
            if (s.used[i])
                count[fit->index[i]]++;
    int acc = 0;
    b[0] = b[1] = b[2] = 0;
    for (int r = 0; r < runs - 1; r++)
    {
        acc += count[entry[r]];
        b[r] = acc;
    }
    if (acc == 0)
        for (int r = 0; r < runs - 1; r++)
            b[r] = n * (r + 1) / runs;
}

// Choices that follow the order of the pixels along the principal axis split them into runs,
// one per palette entry. Starting from the split of the best choices so far, the boundaries
// move to the split of least (unrounded) least-squares error; its ends are then rounded and
// tried.
void OrderedSplitSearch(const ColourSet& s, const float axis[3], BOOL three, Fit* fit)
{
    int order[16];
    AxisOrder(s, axis, fit->pal, order);
    const int n = s.count;
    if (n < 2)
        return;
    SplitInput in;
    in.n = n;
    in.three = three;
    OrderPrefixes(s, order, n, &in);
    int b[3];
    StartingRuns(s, fit, three, n, b);
    SplitBody<DXT_LANES>(in, b);
    const BYTE* entry = three ? kRunEntry3 : kRunEntry4;
    const int runs = three ? 3 : 4;
    BYTE index[16];
    memset(index, 0, sizeof(index));
    int start = 0;
    for (int r = 0; r < runs; r++)
    {
        int end = r < runs - 1 ? b[r] : n;
        for (int k = start; k < end; k++)
            index[order[k]] = entry[r];
        start = end;
    }
    Endpoints e;
    Moments mo;
    MomentsOf(s, index, three, &mo);
    if (RoundedLeastSquares(s, mo, three, &e))
    {
        Consider(s, e, three, fit);
        Endpoints next;
        if (fit->three == three && RoundedLeastSquares(s, fit->mo, three, &next))
            Consider(s, next, three, fit);
    }
}

// Rounds of "nearest entries, then the best rounded least-squares ends for those choices"
// from the principal-axis ends.
void FitMode(const ColourSet& s, BOOL three, Fit* best)
{
    Fit fit;
    fit.error = 1e30f;
    float e0[3], e1[3], axis[3];
    PrincipalEnds(s, e0, e1, axis);
    Endpoints e;
    Quantize(e0, e1, &e);
    Consider(s, e, three, &fit);
    for (int round = 0; round < kRounds; round++)
    {
        Endpoints next;
        if (!RoundedLeastSquares(s, fit.mo, three, &next))
            break;
        if (memcmp(&next, &fit.e, sizeof(next)) == 0)
            break;
        float before = fit.error;
        Consider(s, next, three, &fit);
        if (!(fit.error < before))
            break;
    }
    if (fit.error > kSplitSearchError * (float)s.count)
        OrderedSplitSearch(s, axis, three, &fit);
    if (fit.error < best->error)
        *best = fit;
}

// Local search around the best rounded ends: of the twelve one-step moves (one channel of one
// end, up or down) the best is taken while it lowers the error, at most `moves` times.
void Polish(const ColourSet& s, Fit* fit, int moves)
{
    BOOL moved = FALSE;
    Palette& pal = fit->pal;
    Neighbours nb;
    for (int m = 0; m < moves && fit->error > 0; m++)
    {
        if (m == 0)
            for (int k = 0; k < 3; k++)
                MakeNeighbours(fit->e, fit->three, k, &nb);
        float err[12];
        NeighboursBody<DXT_LANES>(s, pal, nb, err);
        int pick = -1;
        float least = fit->error;
        for (int k = 0; k < 12; k++)
            if (err[k] < least)
            {
                least = err[k];
                pick = k;
            }
        if (pick < 0)
            break;
        const int k = pick / 4;
        fit->e.q[(pick % 4) / 2][k] += (pick & 1) ? 1 : -1;
        for (int j = 0; j < 4; j++)
            pal.v[j][k] = nb.v[j][pick];
        MakeNeighbours(fit->e, fit->three, k, &nb);
        fit->error = least;
        moved = TRUE;
    }
    if (moved)
    {
        // The choices for the final ends (the moments are not needed any more).
        fit->error = EvaluateBody<DXT_LANES>(s, pal, fit->index, NULL);
    }
}

inline WORD Pack565(const int q[3])
{
    return (WORD)((q[0] << 11) | (q[1] << 5) | q[2]);
}

// Writes the colour half of a block from the best fit, ordering the ends for the mode.
void WriteColourBlock(const Fit& fit, const ColourSet& s, BYTE* out)
{
    WORD c0 = Pack565(fit.e.q[0]), c1 = Pack565(fit.e.q[1]);
    BYTE map[4] = {0, 1, 2, 3};
    if (fit.three ? c0 > c1 : c0 < c1)
    {
        WORD t = c0;
        c0 = c1;
        c1 = t;
        map[0] = 1;
        map[1] = 0;
        if (!fit.three)
        {
            map[2] = 3;
            map[3] = 2;
        }
    }
    DWORD bits = 0;
    if (fit.three || c0 != c1) // (equal ends would decode as a three-colour block: all 0)
    {
        for (int i = 0; i < 16; i++)
            bits |= (DWORD)map[fit.index[i]] << (2 * i);
        if (fit.three && s.transparent)
            for (int i = 0; i < 16; i++)
                if (!s.used[i])
                    bits |= 3u << (2 * i); // transparent (pixels outside the image too: harmless)
    }
    out[0] = (BYTE)c0;
    out[1] = (BYTE)(c0 >> 8);
    out[2] = (BYTE)c1;
    out[3] = (BYTE)(c1 >> 8);
    out[4] = (BYTE)bits;
    out[5] = (BYTE)(bits >> 8);
    out[6] = (BYTE)(bits >> 16);
    out[7] = (BYTE)(bits >> 24);
}

// The ends for the block's mean colour, all pixels taking the entry that meets it (entry 2: a
// third of the way, or half way in the three-colour block). The pixels of such a block lie
// within a few steps of the mean, where no other entry does better by much, so no error is
// measured.
void FitMeanColour(const ColourSet& s, BOOL four, BOOL three, Fit* best)
{
    const SingleTables& tables = Singles();
    int mean[3], miss[2] = {0, 0};
    for (int k = 0; k < 3; k++)
    {
        mean[k] = (2 * s.sum[k] + s.count) / (2 * s.count);
        for (int t = 0; t < 2; t++)
            miss[t] += tables.t[t][k][mean[k]].error * tables.t[t][k][mean[k]].error;
    }
    // Of the two blocks allowed, the one that comes closer to the mean.
    const int mode = three && (!four || miss[1] < miss[0]) ? 1 : 0;
    Endpoints e;
    for (int k = 0; k < 3; k++)
    {
        const SingleTable& t = tables.t[mode][k][mean[k]];
        e.q[0][k] = t.lo;
        e.q[1][k] = t.hi;
    }
    best->e = e;
    best->three = mode;
    best->error = 0; // not measured (nothing compares it)
    memset(best->index, 2, sizeof(best->index));
}
// Packed pixels, N lanes: bytewise largest and smallest, sums, and each of those across the
// lanes (the result in every lane).
typedef unsigned PackedLanes __attribute__((vector_size(4 * DXT_LANES)));
typedef unsigned char PackedBytes __attribute__((vector_size(4 * DXT_LANES)));
DXT_INLINE PackedLanes ByteMax(const PackedLanes& a, const PackedLanes& b)
{
    const PackedBytes x = (PackedBytes)a, y = (PackedBytes)b;
    return (PackedLanes)(x > y ? x : y);
}
DXT_INLINE PackedLanes ByteMin(const PackedLanes& a, const PackedLanes& b)
{
    const PackedBytes x = (PackedBytes)a, y = (PackedBytes)b;
    return (PackedLanes)(x < y ? x : y);
}
DXT_INLINE PackedLanes Add(const PackedLanes& a, const PackedLanes& b)
{
    return a + b;
}
template <int H, int... J>
DXT_INLINE PackedLanes RotateLanes(const PackedLanes& v, std::integer_sequence<int, J...>)
{
    return __builtin_shufflevector(v, v, ((J + H) % DXT_LANES)...);
}
template <PackedLanes (*Op)(const PackedLanes&, const PackedLanes&)>
DXT_INLINE PackedLanes AcrossLanes(PackedLanes v)
{
    const std::make_integer_sequence<int, DXT_LANES> j;
#if DXT_LANES >= 16
    v = Op(v, RotateLanes<8>(v, j));
#endif
#if DXT_LANES >= 8
    v = Op(v, RotateLanes<4>(v, j));
#endif
    v = Op(v, RotateLanes<2>(v, j));
    return Op(v, RotateLanes<1>(v, j));
}

// Reads a block's pixels into `s`: channels, which pixels take part, their sums and spread.
void LoadColourSet(const DWORD px[16], const BOOL inside[16], BOOL dxt1, BOOL premultiply,
                   ColourSet& s)
{
    DWORD multiplied[16];
    if (premultiply)
    {
        for (int i = 0; i < 16; i++)
        {
            DWORD c = px[i], a = c >> 24;
            DWORD r = (((c >> 16) & 0xFF) * a + 127) / 255, g = (((c >> 8) & 0xFF) * a + 127) / 255,
                  b = ((c & 0xFF) * a + 127) / 255;
            multiplied[i] = (a << 24) | (r << 16) | (g << 8) | b;
        }
        px = multiplied;
    }
    // N pixels at a time: channels and which pixels take part. The sums and the spread are
    // gathered on the packed pixels: bytewise largest and smallest channels, and sums of
    // red | green << 12 and blue | 1 << 12 (16 values below 256 stay below 2^12).
    typedef typename Lanes<DXT_LANES>::F F;
    typedef typename Lanes<DXT_LANES>::I I;
    typedef unsigned U __attribute__((vector_size(4 * DXT_LANES)));
    U hi = {}, lo = (U){} - 1, sumRG = {}, sumBN = {};
    I transparent = {};
    for (int c = 0; c < 16; c += DXT_LANES)
    {
        U v;
        I in;
        memcpy(&v, px + c, sizeof(v));
        if (inside)
        {
            memcpy(&in, inside + c, sizeof(in));
            in = in != 0;
        }
        else
            in = (I){} - 1;
        const I clear = dxt1 ? in & ((I)(v >> 24) < 128) : (I){};
        const I used = in & ~clear;
        const F w = __builtin_convertvector(used & 1, F);
        const U r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
        const F channel[3] = {__builtin_convertvector((I)r, F), __builtin_convertvector((I)g, F),
                              __builtin_convertvector((I)b, F)};
        memcpy(s.r + c, &channel[0], sizeof(F));
        memcpy(s.g + c, &channel[1], sizeof(F));
        memcpy(s.b + c, &channel[2], sizeof(F));
        memcpy(s.weight + c, &w, sizeof(w));
        const I u = used & 1;
        memcpy(s.used + c, &u, sizeof(u));
        const U mask = (U)used;
        hi = ByteMax(hi, v & mask);
        lo = ByteMin(lo, v | ~mask);
        sumRG += (r | g << 12) & mask;
        sumBN += (b | 1u << 12) & mask;
        transparent |= clear;
    }
    hi = AcrossLanes<ByteMax>(hi);
    lo = AcrossLanes<ByteMin>(lo);
    sumRG = AcrossLanes<Add>(sumRG);
    sumBN = AcrossLanes<Add>(sumBN);
    s.count = (int)(sumBN[0] >> 12);
    s.sum[0] = (int)(sumRG[0] & 0xFFF);
    s.sum[1] = (int)(sumRG[0] >> 12);
    s.sum[2] = (int)(sumBN[0] & 0xFFF);
    s.spread = 0;
    for (int k = 0; k < 3; k++)
    {
        const int shift = 16 - 8 * k;
        const int spread = (int)((hi[0] >> shift) & 0xFF) - (int)((lo[0] >> shift) & 0xFF);
        s.spread = spread > s.spread ? spread : s.spread;
    }
    s.transparent = FALSE;
    for (int i = 0; i < DXT_LANES; i++)
        s.transparent |= transparent[i] != 0;
}

// Blocks that need no search: nothing visible, or nearly one colour. FALSE for the others.
BOOL EncodeEasyBlock(const ColourSet& s, BOOL dxt1, BYTE* out)
{
    if (s.count == 0)
    {
        // Nothing visible: a transparent DXT1 block, or black.
        memset(out, 0, 8);
        if (dxt1 && s.transparent)
            out[2] = 0, out[4] = out[5] = out[6] = out[7] = 0xFF;
        return TRUE;
    }
    if (s.spread > kNearlyOneColour)
        return FALSE;
    // One colour, or nearly: the best ends for the mean colour (exact for one colour, and for
    // a few neighbouring values they beat a search that starts from the principal axis).
    Fit best;
    FitMeanColour(s, !(dxt1 && s.transparent), dxt1, &best);
    WriteColourBlock(best, s, out);
    return TRUE;
}

void EncodeColourBlock(const DWORD px[16], const BOOL inside[16], BOOL dxt1, BOOL premultiply,
                       BYTE* out)
{
    ColourSet s;
    LoadColourSet(px, inside, dxt1, premultiply, s);
    if (EncodeEasyBlock(s, dxt1, out))
        return;
    Fit best;
    best.error = 1e30f;
    best.three = FALSE;
    BOOL mustThree = dxt1 && s.transparent;
    {
        // The three-colour block only where transparency asks for it (on opaque blocks it
        // seldom wins and costs a second search); then a local search on the rounded ends,
        // which matters most for smooth blocks, where rounding is most of the error.
        FitMode(s, mustThree, &best);
        Polish(s, &best, kPolishMoves);
    }
    WriteColourBlock(best, s, out);
}

// ---------------------------------------------------------------------------------------------
// Many blocks at once, one block in each lane: the search of opaque four-colour blocks, the
// same steps and numbers as above for one block, with no sums across lanes.
// ---------------------------------------------------------------------------------------------
typedef Lanes<DXT_LANES>::F LF;
typedef Lanes<DXT_LANES>::I LI;

// The pixels of DXT_LANES blocks, pixel by pixel.
struct LaneSet
{
    LF r[16], g[16], b[16], w[16];
    LF n, sum[3];
};

struct LaneFit
{
    LI q[2][3];
    LF pal[4][3]; // [entry][channel]
    LF error;
    LI index[16];
    LF w0, w00, w0p[3]; // moments of the choices in index
};

// One step of a lane transpose: in each pair of vectors H apart, the elements whose index has
// bit H set change places with those H further on in the other vector (element (i, j) of the
// square becomes element (j, i) once that is done for every bit).
template <int H, int... J> DXT_INLINE void SwapStep(LF v[DXT_LANES], std::integer_sequence<int, J...>)
{
    for (int i = 0; i < DXT_LANES; i++)
        if (!(i & H))
        {
            const LF a = v[i], b = v[i + H];
            v[i] = __builtin_shufflevector(a, b, ((J & H) ? DXT_LANES + J - H : J)...);
            v[i + H] = __builtin_shufflevector(a, b, ((J & H) ? DXT_LANES + J : J + H)...);
        }
}

DXT_INLINE void TransposeLanes(LF v[DXT_LANES])
{
    const std::make_integer_sequence<int, DXT_LANES> j;
#if DXT_LANES >= 16
    SwapStep<8>(v, j);
#endif
#if DXT_LANES >= 8
    SwapStep<4>(v, j);
#endif
    SwapStep<2>(v, j);
    SwapStep<1>(v, j);
}

// Pixels `c .. c + DXT_LANES - 1` of one channel of the blocks `rows` into the lanes.
DXT_INLINE void GatherChannel(const float* const rows[DXT_LANES], int c, LF* out)
{
    LF v[DXT_LANES];
    for (int l = 0; l < DXT_LANES; l++)
        memcpy(&v[l], rows[l] + c, sizeof(LF));
    TransposeLanes(v);
    for (int i = 0; i < DXT_LANES; i++)
        out[c + i] = v[i];
}

// Blocks `ids[0 .. count - 1]` of `sets` into the lanes (the last repeated in spare lanes).
void GatherLanes(const ColourSet* sets, const int* ids, int count, LaneSet* L)
{
    const ColourSet* s[DXT_LANES];
    for (int l = 0; l < DXT_LANES; l++)
    {
        s[l] = &sets[ids[l < count ? l : count - 1]];
        L->n[l] = (float)s[l]->count;
        for (int k = 0; k < 3; k++)
            L->sum[k][l] = (float)s[l]->sum[k];
    }
    const float* rows[4][DXT_LANES];
    for (int l = 0; l < DXT_LANES; l++)
    {
        rows[0][l] = s[l]->r;
        rows[1][l] = s[l]->g;
        rows[2][l] = s[l]->b;
        rows[3][l] = s[l]->weight;
    }
    for (int c = 0; c < 16; c += DXT_LANES)
    {
        GatherChannel(rows[0], c, L->r);
        GatherChannel(rows[1], c, L->g);
        GatherChannel(rows[2], c, L->b);
        GatherChannel(rows[3], c, L->w);
    }
}

DXT_INLINE LI ExpandLanes(const LI& q, int k)
{
    return k == 1 ? (q << 2) | (q >> 4) : (q << 3) | (q >> 2);
}

// The four-colour palette of rounded ends.
DXT_INLINE void LanePalette(const LI q[2][3], LF pal[4][3])
{
    for (int k = 0; k < 3; k++)
    {
        const LI c0 = ExpandLanes(q[0][k], k), c1 = ExpandLanes(q[1][k], k);
        // x / 3 for 0 <= x < 768.
        const LI e2 = ((2 * c0 + c1) * 43691) >> 17, e3 = ((c0 + 2 * c1) * 43691) >> 17;
        pal[0][k] = __builtin_convertvector(c0, LF);
        pal[1][k] = __builtin_convertvector(c1, LF);
        pal[2][k] = __builtin_convertvector(e2, LF);
        pal[3][k] = __builtin_convertvector(e3, LF);
    }
}

DXT_INLINE LI QuantizeLanes(const LF& v, int k)
{
    LI i = __builtin_convertvector(v + 0.5f, LI);
    i = i < 0 ? (LI){} : i;
    i = i > 255 ? (LI){} + 255 : i;
    const BYTE* table = k == 1 ? g_Quant.q6 : g_Quant.q5;
    LI q;
    for (int l = 0; l < DXT_LANES; l++)
        q[l] = table[i[l]];
    return q;
}

// Squared error of the nearest entry for every used pixel, the choices (first of equally near
// entries) and their moments.
template <BOOL kMoments>
DXT_INLINE LF EvaluateLanes(const LaneSet& L, const LF pal[4][3], LI index[16], LaneFit* mo)
{
    LF total = {}, sw0 = {}, sw00 = {}, sw0p[3] = {{}, {}, {}};
    for (int i = 0; i < 16; i++)
    {
        const LF r = L.r[i], g = L.g[i], b = L.b[i];
        LF dr = r - pal[0][0], dg = g - pal[0][1], db = b - pal[0][2];
        LF best = dr * dr + dg * dg + db * db;
        LI choice = {};
        LF w0 = (LF){} + 3.0f;
        static const float kW0[4] = {3, 0, 2, 1};
        for (int j = 1; j < 4; j++)
        {
            dr = r - pal[j][0];
            dg = g - pal[j][1];
            db = b - pal[j][2];
            const LF d = dr * dr + dg * dg + db * db;
            const LI closer = d < best;
            best = closer ? d : best;
            choice = closer ? (LI){} + j : choice;
            if (kMoments)
                w0 = closer ? (LF){} + kW0[j] : w0;
        }
        total += best * L.w[i];
        index[i] = choice;
        if (kMoments)
        {
            w0 *= L.w[i];
            sw0 += w0;
            sw00 += w0 * w0;
            sw0p[0] += w0 * r;
            sw0p[1] += w0 * g;
            sw0p[2] += w0 * b;
        }
    }
    if (kMoments)
    {
        mo->w0 = sw0;
        mo->w00 = sw00;
        for (int k = 0; k < 3; k++)
            mo->w0p[k] = sw0p[k];
    }
    return total;
}

// Lanes where `q` beats the fit so far (and `mask` is set) take it.
void ConsiderLanes(const LaneSet& L, const LI q[2][3], const LI& mask, LaneFit* fit)
{
    LaneFit t;
    LanePalette(q, t.pal);
    t.error = EvaluateLanes<TRUE>(L, t.pal, t.index, &t);
    const LI take = mask & (t.error < fit->error);
    fit->error = take ? t.error : fit->error;
    for (int e = 0; e < 2; e++)
        for (int k = 0; k < 3; k++)
            fit->q[e][k] = take ? q[e][k] : fit->q[e][k];
    for (int j = 0; j < 4; j++)
        for (int k = 0; k < 3; k++)
            fit->pal[j][k] = take ? t.pal[j][k] : fit->pal[j][k];
    for (int i = 0; i < 16; i++)
        fit->index[i] = take ? t.index[i] : fit->index[i];
    fit->w0 = take ? t.w0 : fit->w0;
    fit->w00 = take ? t.w00 : fit->w00;
    for (int k = 0; k < 3; k++)
        fit->w0p[k] = take ? t.w0p[k] : fit->w0p[k];
}

// RoundedLeastSquares, lane by lane; the mask of lanes whose choices determine two ends.
LI RoundedLeastSquaresLanes(const LaneSet& L, const LF& mw0, const LF& mw00, const LF mw0p[3],
                            LI q[2][3])
{
    const int S = 3;
    const LI n = __builtin_convertvector(L.n, LI), w0 = __builtin_convertvector(mw0, LI),
             w00 = __builtin_convertvector(mw00, LI);
    const LI A = w00, B = S * w0 - w00, C = S * S * n - 2 * S * w0 + w00;
    const LI det = A * C - B * B;
    const LI ok = det > 0;
    const LF inv = 1.0f / __builtin_convertvector(ok ? det : (LI){} + 1, LF);
    for (int k = 0; k < 3; k++)
    {
        const LI w0p = __builtin_convertvector(mw0p[k], LI),
                 sum = __builtin_convertvector(L.sum[k], LI);
        const LI X = S * w0p, Y = S * (S * sum - w0p);
        const LF a = __builtin_convertvector(C * X - B * Y, LF) * inv,
                 b = __builtin_convertvector(A * Y - B * X, LF) * inv;
        q[0][k] = QuantizeLanes(a, k);
        q[1][k] = QuantizeLanes(b, k);
    }
    return ok;
}

// PrincipalEnds, lane by lane: rounded ends and the axis.
void PrincipalEndsLanes(const LaneSet& L, LI q[2][3], LF axis[3])
{
    LF sq[6] = {{}, {}, {}, {}, {}, {}};
    for (int i = 0; i < 16; i++)
    {
        const LF w = L.w[i], r = L.r[i] * w, g = L.g[i] * w, b = L.b[i];
        sq[0] += r * r;
        sq[1] += r * g;
        sq[2] += r * b;
        sq[3] += g * g;
        sq[4] += g * b * w;
        sq[5] += b * b * w;
    }
    const LF n = L.n;
    LF mean[3];
    for (int k = 0; k < 3; k++)
        mean[k] = L.sum[k] / n;
    static const int pair[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    LF cov[6];
    for (int k = 0; k < 6; k++)
        cov[k] = n * sq[k] - L.sum[pair[k][0]] * L.sum[pair[k][1]];
    const LI first = (cov[0] >= cov[3]) & (cov[0] >= cov[5]), second = ~first & (cov[3] >= cov[5]);
    LF v[3] = {first    ? cov[0]
               : second ? cov[1]
                        : cov[2],
               first    ? cov[1]
               : second ? cov[3]
                        : cov[4],
               first    ? cov[2]
               : second ? cov[4]
                        : cov[5]};
    LI going = (LI){} - 1;
    for (int it = 0; it < 4; it++)
    {
        const LF x = cov[0] * v[0] + cov[1] * v[1] + cov[2] * v[2];
        const LF y = cov[1] * v[0] + cov[3] * v[1] + cov[4] * v[2];
        const LF z = cov[2] * v[0] + cov[4] * v[1] + cov[5] * v[2];
        v[0] = going ? x : v[0];
        v[1] = going ? y : v[1];
        v[2] = going ? z : v[2];
        if (it == 1)
        {
            const LF ax = x < 0 ? -x : x, ay = y < 0 ? -y : y, az = z < 0 ? -z : z;
            const LF m = ax > ay ? (ax > az ? ax : az) : (ay > az ? ay : az);
            going = m < 1e-12f ? (LI){} : going;
            const LF im = 1.0f / (going ? m : (LF){} + 1.0f);
            for (int k = 0; k < 3; k++)
                v[k] = going ? v[k] * im : v[k];
        }
    }
    const LF len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    for (int k = 0; k < 3; k++)
        axis[k] = v[k];
    LF lo = (LF){} + 1e30f, hi = (LF){} - 1e30f;
    for (int i = 0; i < 16; i++)
    {
        const LF p =
            (L.r[i] - mean[0]) * v[0] + (L.g[i] - mean[1]) * v[1] + (L.b[i] - mean[2]) * v[2];
        const LI used = L.w[i] > 0.0f;
        lo = (used & (p < lo)) ? p : lo;
        hi = (used & (p > hi)) ? p : hi;
    }
    const LI flat = len2 < 1e-12f;
    const LF inv = 1.0f / (flat ? (LF){} + 1.0f : len2);
    lo *= inv;
    hi *= inv;
    for (int k = 0; k < 3; k++)
    {
        LF a = mean[k] + v[k] * hi, b = mean[k] + v[k] * lo;
        a = a < 0 ? (LF){} : (a > 255 ? (LF){} + 255.0f : a);
        b = b < 0 ? (LF){} : (b > 255 ? (LF){} + 255.0f : b);
        q[0][k] = QuantizeLanes(flat ? mean[k] : a, k);
        q[1][k] = QuantizeLanes(flat ? mean[k] : b, k);
    }
}

// Each pixel's place along the axis (in the direction from end 1 to end 0; unused pixels
// last, equal keys in pixel order), lane by lane.
DXT_INLINE void RankLanes(const LaneSet& L, const LF axis[3], const LaneFit* fit, LI rank[16])
{
    const LF dot = (fit->pal[0][0] - fit->pal[1][0]) * axis[0] +
                   (fit->pal[0][1] - fit->pal[1][1]) * axis[1] +
                   (fit->pal[0][2] - fit->pal[1][2]) * axis[2];
    const LF sign = dot > 0 ? (LF){} - 1.0f : (LF){} + 1.0f;
    LF key[16];
    for (int i = 0; i < 16; i++)
        key[i] = L.w[i] > 0 ? sign * (L.r[i] * axis[0] + L.g[i] * axis[1] + L.b[i] * axis[2])
                            : (LF){} + 1e30f;
    for (int i = 0; i < 16; i++)
    {
        LI r = {};
        for (int j = 0; j < 16; j++)
            if (j < i)
                r -= key[j] <= key[i];
            else if (j > i)
                r -= key[j] < key[i];
        rank[i] = r;
    }
}

// The weighted channels summed in rank order: prefix[c][k] is the sum of the first k.
DXT_INLINE void RankPrefixes(const LaneSet& L, const LI rank[16], LF prefix[3][17])
{
    LF sorted[3][16];
    for (int l = 0; l < DXT_LANES; l++)
        for (int i = 0; i < 16; i++)
        {
            const int k = rank[i][l];
            const float w = L.w[i][l];
            sorted[0][k][l] = L.r[i][l] * w;
            sorted[1][k][l] = L.g[i][l] * w;
            sorted[2][k][l] = L.b[i][l] * w;
        }
    for (int c = 0; c < 3; c++)
    {
        prefix[c][0] = (LF){};
        for (int k = 0; k < 16; k++)
            prefix[c][k + 1] = prefix[c][k] + sorted[c][k];
    }
}

// The run boundaries of the current choices (runs in palette order: entries 0, 2, 3, 1), or
// an even split where no pixel is used.
DXT_INLINE void StartingSplit(const LaneSet& L, const LaneFit* fit, const LI& n, LI b[3])
{
    LI count[4] = {{}, {}, {}, {}};
    for (int i = 0; i < 16; i++)
    {
        const LI used = L.w[i] > 0;
        for (int e = 0; e < 4; e++)
            count[e] -= used & (fit->index[i] == e);
    }
    b[0] = count[0];
    b[1] = b[0] + count[2];
    b[2] = b[1] + count[3];
    const LI none = b[2] == 0;
    for (int r = 0; r < 3; r++)
        b[r] = none ? n * (r + 1) / 4 : b[r];
}

// What MoveBoundaries holds for all its rounds.
struct SplitSums
{
    const LF (*prefix)[17];
    LF SSn, Stotal[3];
    LI n;
};
const float kSplitS = 3.0f;
const float kSplitSquare[3] = {5, 3, 1};

// The best place of boundary r between its neighbours (its gain in `best`), and the gain where
// it stands (in `current`).
DXT_INLINE LI BestBoundary(const SplitSums& z, const LI b[3], int r, LF* best, LF* current)
{
    const float S = kSplitS;
    const LF(*prefix)[17] = z.prefix;
    const LI lo = r > 0 ? b[r - 1] : (LI){}, hi = r < 2 ? b[r + 1] : z.n;
    LF w0 = {}, w00 = {}, X[3] = {{}, {}, {}};
    for (int q = 0; q < 3; q++)
        if (q != r)
        {
            const LF bq = __builtin_convertvector(b[q], LF);
            w0 += bq;
            w00 += kSplitSquare[q] * bq;
            for (int c = 0; c < 3; c++)
                for (int l = 0; l < DXT_LANES; l++)
                    X[c][l] += prefix[c][b[q][l]][l];
        }
    *best = (LF){} - 1.0f;
    *current = (LF){} - 1.0f;
    LI pick = b[r];
    for (int pos = 0; pos <= 16; pos++)
    {
        const float P = (float)pos;
        const LF sw0 = w0 + P, sw00 = w00 + kSplitSquare[r] * P;
        const LF A = sw00, B = S * sw0 - sw00, C = (z.SSn - 2.0f * S * sw0) + sw00;
        LF x[3], y[3];
        for (int c = 0; c < 3; c++)
        {
            x[c] = X[c] + prefix[c][pos];
            y[c] = z.Stotal[c] - x[c];
        }
        const LF xx = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
        const LF xy = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
        const LF yy = y[0] * y[0] + y[1] * y[1] + y[2] * y[2];
        const LF det = A * C - B * B;
        const LI ok = (det > 0.5f) & (lo <= pos) & (hi >= pos);
        const LF gain = ok ? ((C * xx - 2.0f * B * xy) + A * yy) / (ok ? det : (LF){} + 1.0f)
                           : (LF){} - 1.0f;
        const LI better = gain > *best;
        *best = better ? gain : *best;
        pick = better ? pos : pick;
        *current = b[r] == pos ? gain : *current;
    }
    return pick;
}

// Each boundary in turn moves to its best place between its neighbours, until none moves.
DXT_INLINE void MoveBoundaries(const LaneSet& L, const LF prefix[3][17], const LI& n,
                               const LI& mask, LI b[3])
{
    SplitSums z;
    z.prefix = prefix;
    z.SSn = (kSplitS * kSplitS) * L.n;
    for (int c = 0; c < 3; c++)
        z.Stotal[c] = kSplitS * prefix[c][16];
    z.n = n;
    LI going = mask & (n >= 2);
    for (int round = 0; round < 4; round++)
    {
        LI moved = {};
        for (int r = 0; r < 3; r++)
        {
            LF best, current;
            const LI pick = BestBoundary(z, b, r, &best, &current);
            const LI move = going & (pick != b[r]) & (best > current);
            b[r] = move ? pick : b[r];
            moved |= move;
        }
        going &= moved;
        bool any = false;
        for (int l = 0; l < DXT_LANES; l++)
            any |= going[l] != 0;
        if (!any)
            break;
    }
}

// OrderedSplitSearch, lane by lane, for the lanes in `mask`.
void SplitLanes(const LaneSet& L, const LF axis[3], const LI& mask, LaneFit* fit)
{
    LI rank[16];
    RankLanes(L, axis, fit, rank);
    alignas(64) LF prefix[3][17];
    RankPrefixes(L, rank, prefix);
    const LI n = __builtin_convertvector(L.n, LI);
    LI b[3];
    StartingSplit(L, fit, n, b);
    MoveBoundaries(L, prefix, n, mask, b);
    // The choices of that split, their moments, and the rounded least-squares ends.
    LF mw0 = {}, mw00 = {}, mw0p[3] = {{}, {}, {}};
    for (int i = 0; i < 16; i++)
    {
        const LI run = -((rank[i] >= b[0]) + (rank[i] >= b[1]) + (rank[i] >= b[2]));
        // Runs 0..3 take entries 0, 2, 3, 1: weights of end 0 are 3, 2, 1, 0.
        const LF w = (3.0f - __builtin_convertvector(run, LF)) * L.w[i];
        mw0 += w;
        mw00 += w * w;
        mw0p[0] += w * L.r[i];
        mw0p[1] += w * L.g[i];
        mw0p[2] += w * L.b[i];
    }
    LI e[2][3];
    const LI ok = mask & (n >= 2) & RoundedLeastSquaresLanes(L, mw0, mw00, mw0p, e);
    ConsiderLanes(L, e, ok, fit);
    LI next[2][3];
    const LI ok2 = ok & RoundedLeastSquaresLanes(L, fit->w0, fit->w00, fit->w0p, next);
    ConsiderLanes(L, next, ok2, fit);
}

// The palettes of the twelve one-step moves of each lane's rounded ends (see Neighbours):
// v[m][entry] the moved channel's values, and which moves stay in range.
struct LaneNeighbours
{
    LF v[12][4];
    LI valid[12];
};

DXT_INLINE void MakeLaneNeighbours(const LaneFit& fit, LaneNeighbours* nb)
{
    for (int k = 0; k < 3; k++)
    {
        const LI maxv = (LI){} + ((1 << kBits[k]) - 1);
        const LI q0 = fit.q[0][k], q1 = fit.q[1][k];
        const LI down0 = q0 > 0 ? q0 - 1 : q0, up0 = q0 < maxv ? q0 + 1 : q0;
        const LI down1 = q1 > 0 ? q1 - 1 : q1, up1 = q1 < maxv ? q1 + 1 : q1;
        const LI ends[4][2] = {{down0, q1}, {up0, q1}, {q0, down1}, {q0, up1}};
        nb->valid[4 * k + 0] = q0 > 0;
        nb->valid[4 * k + 1] = q0 < maxv;
        nb->valid[4 * k + 2] = q1 > 0;
        nb->valid[4 * k + 3] = q1 < maxv;
        for (int d = 0; d < 4; d++)
        {
            const LI c0 = ExpandLanes(ends[d][0], k), c1 = ExpandLanes(ends[d][1], k);
            // x / 3 for 0 <= x < 768.
            const LI e2 = ((2 * c0 + c1) * 43691) >> 17, e3 = ((c0 + 2 * c1) * 43691) >> 17;
            LF* v = nb->v[4 * k + d];
            v[0] = __builtin_convertvector(c0, LF);
            v[1] = __builtin_convertvector(c1, LF);
            v[2] = __builtin_convertvector(e2, LF);
            v[3] = __builtin_convertvector(e3, LF);
        }
    }
}

// a * b + c, fused where the instruction set has it. For whole numbers below 2^24, as every
// error here is, fused and separate rounding agree, so every path still gives the same blocks.
DXT_INLINE LF MulAdd(const LF& a, const LF& b, const LF& c)
{
#if DXT_LANES == 16
    return (LF)_mm512_fmadd_ps((__m512)a, (__m512)b, (__m512)c);
#elif DXT_LANES == 8
    return (LF)_mm256_fmadd_ps((__m256)a, (__m256)b, (__m256)c);
#else
    return a * b + c;
#endif
}

// NeighboursBody, lane by lane: the errors of the twelve moves (not yet masked by `valid`).
DXT_INLINE void LaneNeighbourErrors(const LaneSet& L, const LF pal[4][3], const LaneNeighbours& nb,
                                    LF acc[12])
{
    for (int m = 0; m < 12; m++)
        acc[m] = (LF){};
    for (int i = 0; i < 16; i++)
    {
        const LF p[3] = {L.r[i], L.g[i], L.b[i]};
        LF dc[3][4], total[4];
        for (int j = 0; j < 4; j++)
        {
            for (int k = 0; k < 3; k++)
            {
                const LF d = p[k] - pal[j][k];
                dc[k][j] = d * d;
            }
            total[j] = dc[0][j] + dc[1][j] + dc[2][j];
        }
#pragma GCC unroll 12
        for (int m = 0; m < 12; m++)
        {
            const int end = (m % 4) / 2, k = m / 4;
            const LF* v = nb.v[m];
            // The other end's entry is unchanged.
            LF t = p[k] - v[end];
            LF best = total[1 - end], d = MulAdd(t, t, total[end] - dc[k][end]);
            best = d < best ? d : best;
            t = p[k] - v[2];
            d = MulAdd(t, t, total[2] - dc[k][2]);
            best = d < best ? d : best;
            t = p[k] - v[3];
            d = MulAdd(t, t, total[3] - dc[k][3]);
            best = d < best ? d : best;
            acc[m] = MulAdd(best, L.w[i], acc[m]);
        }
    }
}

DXT_INLINE bool AnyLane(const LI& v)
{
    bool any = false;
    for (int l = 0; l < DXT_LANES; l++)
        any |= v[l] != 0;
    return any;
}

// Polish, lane by lane, for the lanes in `mask`: the same moves in the same order.
void PolishLanes(const LaneSet& L, const LI& mask, LaneFit* fit, int moves)
{
    LI going = mask & (fit->error > 0.0f), moved = {};
    for (int step = 0; step < moves && AnyLane(going); step++)
    {
        LaneNeighbours nb;
        MakeLaneNeighbours(*fit, &nb);
        LF err[12];
        LaneNeighbourErrors(L, fit->pal, nb, err);
        LF least = fit->error;
        LI pick = (LI){} - 1;
        for (int m = 0; m < 12; m++)
        {
            const LI better = nb.valid[m] & (err[m] < least);
            least = better ? err[m] : least;
            pick = better ? m : pick;
        }
        const LI take = going & (pick >= 0);
        for (int m = 0; m < 12; m++)
        {
            const LI here = take & (pick == m);
            const int end = (m % 4) / 2, k = m / 4;
            fit->q[end][k] += here & ((m & 1) ? 1 : -1);
            for (int j = 0; j < 4; j++)
                fit->pal[j][k] = here ? nb.v[m][j] : fit->pal[j][k];
        }
        fit->error = take ? least : fit->error;
        moved |= take;
        going = take & (least > 0.0f);
    }
    if (AnyLane(moved))
    {
        // The choices for the final ends.
        LI index[16];
        EvaluateLanes<FALSE>(L, fit->pal, index, NULL);
        for (int i = 0; i < 16; i++)
            fit->index[i] = moved ? index[i] : fit->index[i];
    }
}

// Lane fits to and from the fits of blocks `ids[0 .. count - 1]` (spare lanes repeat the last).
void PutLaneFits(const LaneFit& fit, const int* ids, int count, Fit* fits)
{
    for (int l = 0; l < count; l++)
    {
        Fit& f = fits[ids[l]];
        for (int e = 0; e < 2; e++)
            for (int k = 0; k < 3; k++)
                f.e.q[e][k] = fit.q[e][k][l];
        for (int j = 0; j < 4; j++)
        {
            for (int k = 0; k < 3; k++)
                f.pal.v[j][k] = fit.pal[j][k][l];
            f.pal.v[j][3] = 0;
        }
        static const float w4[4] = {3, 0, 2, 1};
        memcpy(f.pal.w0, w4, sizeof(w4));
        f.pal.entries = 4;
        for (int i = 0; i < 16; i++)
            f.index[i] = (BYTE)fit.index[i][l];
        f.mo.w0 = fit.w0[l];
        f.mo.w00 = fit.w00[l];
        for (int k = 0; k < 3; k++)
            f.mo.w0p[k] = fit.w0p[k][l];
        f.error = fit.error[l];
        f.three = FALSE;
    }
}

void GetLaneFits(const Fit* fits, const int* ids, int count, LaneFit* fit)
{
    for (int l = 0; l < DXT_LANES; l++)
    {
        const Fit& f = fits[ids[l < count ? l : count - 1]];
        for (int e = 0; e < 2; e++)
            for (int k = 0; k < 3; k++)
                fit->q[e][k][l] = f.e.q[e][k];
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 3; k++)
                fit->pal[j][k][l] = f.pal.v[j][k];
        for (int i = 0; i < 16; i++)
            fit->index[i][l] = f.index[i];
        fit->w0[l] = f.mo.w0;
        fit->w00[l] = f.mo.w00;
        for (int k = 0; k < 3; k++)
            fit->w0p[k][l] = f.mo.w0p[k];
        fit->error[l] = f.error;
    }
}

// WriteColourBlock for the four-colour fits in the lanes in `mask`: block `ids[l]` of lane l
// goes to `out` + ids[l] * `outStride`.
void WriteLaneBlocks(const LaneFit& fit, const LI& mask, const int* ids, int count, BYTE* out,
                     int outStride)
{
    typedef unsigned LU __attribute__((vector_size(4 * DXT_LANES)));
    const LI c0 = (fit.q[0][0] << 11) | (fit.q[0][1] << 5) | fit.q[0][2];
    const LI c1 = (fit.q[1][0] << 11) | (fit.q[1][1] << 5) | fit.q[1][2];
    // The larger end first; turning the ends round turns entries 0 and 1, and 2 and 3.
    const LI turn = c0 < c1;
    const LI first = turn ? c1 : c0, second = turn ? c0 : c1;
    LU bits = {};
    for (int i = 0; i < 16; i++)
        bits |= (LU)(fit.index[i] ^ (turn & 1)) << (2 * i);
    // (Equal ends would decode as a three-colour block: all entry 0.)
    bits = c0 != c1 ? bits : (LU){};
    for (int l = 0; l < count; l++)
        if (mask[l])
        {
            BYTE* o = out + (size_t)ids[l] * outStride;
            o[0] = (BYTE)first[l];
            o[1] = (BYTE)(first[l] >> 8);
            o[2] = (BYTE)second[l];
            o[3] = (BYTE)(second[l] >> 8);
            o[4] = (BYTE)bits[l];
            o[5] = (BYTE)(bits[l] >> 8);
            o[6] = (BYTE)(bits[l] >> 16);
            o[7] = (BYTE)(bits[l] >> 24);
        }
}

// Opaque four-colour blocks `ids` of `sets`: FitMode, into `fits`, with the principal axes
// into `axes`.
void FitLanes(const ColourSet* sets, const int* ids, int count, Fit* fits, float (*axes)[3],
              BOOL* later, BYTE* out, int outStride)
{
    LaneSet L;
    GatherLanes(sets, ids, count, &L);
    LaneFit fit;
    fit.error = (LF){} + 1e30f;
    LI q[2][3];
    LF axis[3];
    PrincipalEndsLanes(L, q, axis);
    const LI all = (LI){} - 1;
    ConsiderLanes(L, q, all, &fit);
    LI next[2][3];
    LI ok = RoundedLeastSquaresLanes(L, fit.w0, fit.w00, fit.w0p, next);
    LI same = all;
    for (int e = 0; e < 2; e++)
        for (int k = 0; k < 3; k++)
            same &= next[e][k] == fit.q[e][k];
    ConsiderLanes(L, next, ok & ~same, &fit);
    // Blocks whose error is still large search the splits of their pixels: here when most of
    // the lanes do, else later, gathered with others (`later`, one flag for each of `ids`).
    const LI split = fit.error > kSplitSearchError * L.n;
    int splits = 0;
    for (int l = 0; l < count; l++)
        splits += split[l] != 0;
    const BOOL here = 2 * splits >= count;
    if (here)
        SplitLanes(L, axis, split, &fit);
    // The local search, and the blocks, for those whose search is done.
    const LI done = here ? all : ~split;
    PolishLanes(L, done, &fit, kPolishMoves);
    WriteLaneBlocks(fit, done, ids, count, out, outStride);
    if (!here && splits > 0)
        PutLaneFits(fit, ids, count, fits);
    for (int l = 0; l < count; l++)
    {
        later[l] = !here && split[l] != 0;
        for (int k = 0; k < 3; k++)
            axes[ids[l]][k] = axis[k][l];
    }
}

// The split search of FitMode for blocks `ids` of `sets`, from their fits and axes.
void SplitSearchLanes(const ColourSet* sets, const int* ids, int count, const Fit* fits,
                      const float (*axes)[3], BYTE* out, int outStride)
{
    LaneSet L;
    GatherLanes(sets, ids, count, &L);
    LaneFit fit;
    GetLaneFits(fits, ids, count, &fit);
    LF axis[3];
    for (int l = 0; l < DXT_LANES; l++)
        for (int k = 0; k < 3; k++)
            axis[k][l] = axes[ids[l < count ? l : count - 1]][k];
    SplitLanes(L, axis, (LI){} - 1, &fit);
    PolishLanes(L, (LI){} - 1, &fit, kPolishMoves);
    WriteLaneBlocks(fit, (LI){} - 1, ids, count, out, outStride);
}

// `count` blocks of 16 pixels each, one after the other; `inside` likewise or NULL.
void EncodeColourBlocks(const DWORD* px, const BOOL* inside, int count, BOOL dxt1, BOOL premultiply,
                        BYTE* out, int outStride)
{
    enum
    {
        kChunk = 64
    };
    ColourSet sets[kChunk];
    Fit fits[kChunk];
    float axes[kChunk][3];
    int ids[kChunk], split[kChunk];
    for (int start = 0; start < count; start += kChunk)
    {
        const int chunk = count - start < kChunk ? count - start : kChunk;
        int searched = 0;
        for (int c = 0; c < chunk; c++)
        {
            const int blk = start + c;
            ColourSet& s = sets[c];
            LoadColourSet(px + 16 * blk, inside ? inside + 16 * blk : NULL, dxt1, premultiply, s);
            BYTE* o = out + (size_t)blk * outStride;
            if (EncodeEasyBlock(s, dxt1, o))
                continue;
            if (dxt1 && s.transparent)
            {
                // The three-colour block: one block at a time.
                Fit best;
                best.error = 1e30f;
                best.three = FALSE;
                FitMode(s, TRUE, &best);
                Polish(s, &best, kPolishMoves);
                WriteColourBlock(best, s, o);
                continue;
            }
            ids[searched++] = c;
        }
        BYTE* chunkOut = out + (size_t)start * outStride;
        BOOL later[kChunk];
        for (int k = 0; k < searched; k += DXT_LANES)
            FitLanes(sets, ids + k, searched - k < DXT_LANES ? searched - k : DXT_LANES, fits, axes,
                     later + k, chunkOut, outStride);
        // The split searches left for later, together.
        int splits = 0;
        for (int k = 0; k < searched; k++)
            if (later[k])
                split[splits++] = ids[k];
        for (int k = 0; k < splits; k += DXT_LANES)
            SplitSearchLanes(sets, split + k, splits - k < DXT_LANES ? splits - k : DXT_LANES, fits,
                             axes, chunkOut, outStride);
    }
}
