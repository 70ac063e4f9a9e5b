// The fit's back-trace steps with four lanes to a vector. This file alone is built with -mavx2 (and without FMA); it is
// called only after the processor said it has AVX2 (FitFlightLanes.cpp).
#include "drop/FitFlightLanesKernel.h"

#include <immintrin.h>

namespace originfit {
namespace lanes {
namespace {

// The vector operations of the kernel on AVX2. The comparisons are the
// ordered ones (false with a NaN) but notLess and notEqual, which are true
// with a NaN, as !(a < b) and a != b are.
struct Avx2Ops {
    using V = __m256d;
    static constexpr int kWidth = 4;
    static V load(const double* p) { return _mm256_load_pd(p); }
    static void store(double* p, V v) { _mm256_store_pd(p, v); }
    static V set1(double x) { return _mm256_set1_pd(x); }
    static V add(V a, V b) { return _mm256_add_pd(a, b); }
    static V sub(V a, V b) { return _mm256_sub_pd(a, b); }
    static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
    static V div(V a, V b) { return _mm256_div_pd(a, b); }
    static V sqrt(V a) { return _mm256_sqrt_pd(a); }
    static V less(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
    static V lessOrEqual(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
    static V greater(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
    static V greaterOrEqual(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
    static V notLess(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NLT_UQ); }
    static V notEqual(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_NEQ_UQ); }
    static V bitAnd(V a, V b) { return _mm256_and_pd(a, b); }
    static V bitOr(V a, V b) { return _mm256_or_pd(a, b); }
    // b where `mask` is clear, nothing where it is set.
    static V bitAndNot(V mask, V b) { return _mm256_andnot_pd(mask, b); }
    // a where `mask` is set, else b.
    static V select(V mask, V a, V b) { return _mm256_blendv_pd(b, a, mask); }
    static int bits(V mask) { return _mm256_movemask_pd(mask); }
    static bool anyOf(V mask) { return bits(mask) != 0; }
};

} // namespace

unsigned stepLanesAvx2(LaneColumns& columns) { return stepLanes<Avx2Ops, kAvx2Lanes / Avx2Ops::kWidth>(columns); }

} // namespace lanes
} // namespace originfit
