// The fit's back-trace steps with two lanes to a vector (SSE2, which every
// x86-64 processor has).
#include "drop/FitFlightLanesKernel.h"

#include <emmintrin.h>

namespace originfit {
namespace lanes {
namespace {

// The vector operations of the kernel on SSE2. The comparisons are the
// ordered ones (false with a NaN) but notLess and notEqual, which are true
// with a NaN, as !(a < b) and a != b are.
struct Sse2Ops {
    using V = __m128d;
    static constexpr int kWidth = 2;
    static V load(const double* p) { return _mm_load_pd(p); }
    static void store(double* p, V v) { _mm_store_pd(p, v); }
    static V set1(double x) { return _mm_set1_pd(x); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V div(V a, V b) { return _mm_div_pd(a, b); }
    static V sqrt(V a) { return _mm_sqrt_pd(a); }
    static V less(V a, V b) { return _mm_cmplt_pd(a, b); }
    static V lessOrEqual(V a, V b) { return _mm_cmple_pd(a, b); }
    static V greater(V a, V b) { return _mm_cmpgt_pd(a, b); }
    static V greaterOrEqual(V a, V b) { return _mm_cmpge_pd(a, b); }
    static V notLess(V a, V b) { return _mm_cmpnlt_pd(a, b); }
    static V notEqual(V a, V b) { return _mm_cmpneq_pd(a, b); }
    static V bitAnd(V a, V b) { return _mm_and_pd(a, b); }
    static V bitOr(V a, V b) { return _mm_or_pd(a, b); }
    // b where `mask` is clear, nothing where it is set.
    static V bitAndNot(V mask, V b) { return _mm_andnot_pd(mask, b); }
    // a where `mask` is set, else b.
    static V select(V mask, V a, V b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
    static int bits(V mask) { return _mm_movemask_pd(mask); }
    static bool anyOf(V mask) { return bits(mask) != 0; }
};

} // namespace

unsigned stepLanesSse2(LaneColumns& columns) { return stepLanes<Sse2Ops, kSse2Lanes / Sse2Ops::kWidth>(columns); }

} // namespace lanes
} // namespace originfit
