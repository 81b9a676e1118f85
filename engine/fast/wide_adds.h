#pragma once
// The x87 add of two doubles rounded to double (AddTerm with the quiet
// instructions), made on four lanes at once with AVX2 and FMA where the
// processor has them, for sums of terms that are already doubles. An x87 add
// waits for the store and reload of the sum before it, about 20 cycles here;
// the four-lane add waits for one vector add, and its checks run beside the
// sums.
//
// Why it is the same number: the x87 rounds the exact sum x = a + b first to
// 64 bits, then to 53 when it stores. That double rounding gives another
// double than the one rounding s = RN53(x) of an AVX2 add only where RN64(x)
// lands exactly on a midpoint between two doubles without x being that
// midpoint; then the exact error e = x - s (an error-free two-sum) lies within
// a 64-bit half-ulp of the distance h from s to that midpoint, that is
// |e| >= h (1 - 2^-11). A lane is doubtful, and its adds are left to the x87:
// - where s + (1 + 2^-11 + 2^-21) e, formed exactly and rounded once (an
//   FMA), is not s: the error reaches past the midpoint on its side, whatever
//   the spacing there (finer just below a power of two). This holds for
//   every |e| >= h (1 - 2^-11), and fails, so is doubtful too, for an
//   infinite or NaN s or e (an overflow, which only the x87 itself reports as
//   it would);
// - except where e is a power of two. The only one that reaches so far is h
//   itself: x is then the midpoint (an exact tie, common when both doubles
//   share a binade), RN64(x) = x, and both roundings take the even
//   neighbour. (A subnormal e has no such test here and steps aside.)
// Subnormal sums of doubles are exact (e = 0) and never doubtful. Outside
// the doubtful lanes the x87 would have flagged nothing the engine counts as
// an error (invalid, zero divide, overflow), so the x87 status word stays as
// the x87 adds would have left it.
//
// The lanes rely on the SSE unit rounding to nearest with subnormals kept
// (the state a process starts in); WideAddsUsable() checks that too.
//
// The eight-lane adds (AVX-512) are the same operations on eight lanes: the
// two-sum, the FMA past the midpoint and the power-of-two test are made per
// lane exactly as above, with the doubtful lanes kept in a mask register,
// so the argument holds lane by lane; the 512-bit instructions round by the
// same SSE control state. Lanes past the points load as zeros (a masked load
// reads nothing there) and add zeros exactly.

#include <immintrin.h>

#include <cstdint>

namespace furnace {

// Which adds sum term rows: the x87 alone, four lanes (AVX2 and FMA) or
// eight (AVX-512: F, DQ and VL), each with the x87's sums.
enum class LaneAdds : std::uint8_t { X87, FourLanes, EightLanes };

// A function that uses the four-lane adds; call it only where
// WideAddsUsable() holds.
#define FURNACE_WIDE_ADDS __attribute__((target("avx2,fma")))
// The pieces below, always inlined into a FURNACE_WIDE_ADDS function.
#define FURNACE_WIDE_ADDS_INLINE __attribute__((target("avx2,fma"), always_inline)) inline

// Whether the four-lane adds may be used now, on this thread: the processor
// has AVX2 and FMA, and the SSE unit rounds to nearest, keeps subnormals and
// traps nothing.
inline bool WideAddsUsable() {
  static const bool has_units = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  // Rounding control (bits 13-14), flush to zero (15), denormals are zero
  // (6) clear; every exception masked (7-12), so that nothing traps.
  constexpr unsigned kModeBits = 0x6000u | 0x8000u | 0x0040u;
  constexpr unsigned kMaskBits = 0x1f80u;
  const unsigned csr = _mm_getcsr();
  return has_units && (csr & kModeBits) == 0 && (csr & kMaskBits) == kMaskBits;
}

// A function that uses the eight-lane adds; call it only where
// UsableLaneAdds gave EightLanes.
#define FURNACE_EIGHT_LANE_ADDS __attribute__((target("avx512f,avx512dq,avx512vl,avx2,fma")))
#define FURNACE_EIGHT_LANE_ADDS_INLINE \
  __attribute__((target("avx512f,avx512dq,avx512vl,avx2,fma"), always_inline)) inline

// The widest adds, up to `widest`, that may be used now, on this thread:
// the processor has their units (and the system keeps their registers), and
// the SSE state is as WideAddsUsable() requires.
inline LaneAdds UsableLaneAdds(LaneAdds widest) {
  static const bool has_eight = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                                __builtin_cpu_supports("avx512vl");
  if (widest == LaneAdds::X87 || !WideAddsUsable()) return LaneAdds::X87;
  return widest == LaneAdds::EightLanes && has_eight ? LaneAdds::EightLanes : LaneAdds::FourLanes;
}

namespace wide_adds_detail {

// a + b on four lanes, as the x87 adds them wherever `doubtful` stays clear;
// the lanes where that is not sure are set in `doubtful`.
FURNACE_WIDE_ADDS_INLINE __m256d Add(__m256d a, __m256d b, __m256d& doubtful) {
  const __m256d s = _mm256_add_pd(a, b);
  const __m256d b_part = _mm256_sub_pd(s, a);
  const __m256d a_part = _mm256_sub_pd(s, b_part);
  const __m256d e = _mm256_add_pd(_mm256_sub_pd(a, a_part), _mm256_sub_pd(b, b_part));
  const __m256d past_midpoint =
      _mm256_cmp_pd(_mm256_fmadd_pd(_mm256_set1_pd(1 + 0x1p-11 + 0x1p-21), e, s), s, _CMP_NEQ_UQ);
  // e is a power of two or zero: no significand bits below its leading one.
  // (e is never infinite: wherever the two-sum overflows, e is a NaN.)
  const __m256i significand = _mm256_and_si256(_mm256_castpd_si256(e), _mm256_set1_epi64x(0x000fffffffffffff));
  const __m256d power_of_two = _mm256_castsi256_pd(_mm256_cmpeq_epi64(significand, _mm256_setzero_si256()));
  doubtful = _mm256_or_pd(doubtful, _mm256_andnot_pd(power_of_two, past_midpoint));
  return s;
}

// The lanes of vector v (points 4 v .. 4 v + 3) that are among kN points.
template <int kN>
FURNACE_WIDE_ADDS_INLINE __m256i LaneMask(int v) {
  const int left = kN - 4 * v;
  return _mm256_set_epi64x(left > 3 ? -1 : 0, left > 2 ? -1 : 0, left > 1 ? -1 : 0, -1);
}

template <int kN>
FURNACE_WIDE_ADDS_INLINE __m256d Load(const double* p, int v) {
  if (4 * v + 4 <= kN) return _mm256_loadu_pd(p + 4 * v);
  return _mm256_maskload_pd(p + 4 * v, LaneMask<kN>(v));
}

// The lanes of s = a + b, rounded once on eight lanes, that may differ from
// the x87's add (Add on four tells why), found from the exact error of s.
FURNACE_EIGHT_LANE_ADDS_INLINE __mmask8 DoubtfulLanes(__m512d a, __m512d b, __m512d s) {
  const __m512d b_part = _mm512_sub_pd(s, a);
  const __m512d a_part = _mm512_sub_pd(s, b_part);
  const __m512d e = _mm512_add_pd(_mm512_sub_pd(a, a_part), _mm512_sub_pd(b, b_part));
  // Not a power of two or zero: some significand bit below its leading one.
  const __mmask8 not_power_of_two =
      _mm512_test_epi64_mask(_mm512_castpd_si512(e), _mm512_set1_epi64(0x000fffffffffffff));
  return _mm512_mask_cmp_pd_mask(not_power_of_two, _mm512_fmadd_pd(_mm512_set1_pd(1 + 0x1p-11 + 0x1p-21), e, s),
                                 s, _CMP_NEQ_UQ);
}

// a + b on eight lanes, as Add on four; the doubtful lanes are set in
// `doubtful`.
FURNACE_EIGHT_LANE_ADDS_INLINE __m512d Add(__m512d a, __m512d b, __mmask8& doubtful) {
  const __m512d s = _mm512_add_pd(a, b);
  doubtful = static_cast<__mmask8>(doubtful | DoubtfulLanes(a, b, s));
  return s;
}

// Add on eight lanes with the doubtful lanes set (all ones) in a vector:
// a sum that keeps its own vector of notes waits on no other sum's.
FURNACE_EIGHT_LANE_ADDS_INLINE __m512d Add(__m512d a, __m512d b, __m512d& doubtful) {
  const __m512d s = _mm512_add_pd(a, b);
  doubtful = _mm512_mask_mov_pd(doubtful, DoubtfulLanes(a, b, s), _mm512_castsi512_pd(_mm512_set1_epi64(-1)));
  return s;
}

}  // namespace wide_adds_detail

// acc[j] = AddTerm(acc[j], rows[k][j]) for j in [0, kN) (kN <= 8) and each of
// `modes` rows of kN doubles in mode order, on four lanes at once. `acc` has
// room for a multiple of four doubles; the lanes past kN are read and written
// back as they were added (zeros stay zeros). Returns false, with acc as it
// was, when some add is doubtful; the caller then makes these adds with the
// x87.
template <int kN>
FURNACE_WIDE_ADDS_INLINE bool AddRowsWide(double* acc, const double* rows, int modes) {
  static_assert(kN >= 1 && kN <= 8);
  using namespace wide_adds_detail;
  constexpr int kVectors = (kN + 3) / 4;
  __m256d sum[kVectors];
  for (int v = 0; v < kVectors; ++v) sum[v] = _mm256_loadu_pd(acc + 4 * v);
  __m256d doubtful = _mm256_setzero_pd();
  for (int k = 0; k < modes; ++k, rows += kN)
    for (int v = 0; v < kVectors; ++v) sum[v] = Add(sum[v], Load<kN>(rows, v), doubtful);
  if (_mm256_movemask_pd(doubtful) != 0) return false;
  for (int v = 0; v < kVectors; ++v) _mm256_storeu_pd(acc + 4 * v, sum[v]);
  return true;
}

// AddRowsWide on eight lanes: acc[j] = AddTerm(acc[j], rows[k][j]) for j in
// [0, kN) (kN <= 8) and each of `modes` rows of kN doubles, one vector of
// eight points. `acc` has room for eight doubles; the lanes past kN are read
// and written back as they were added (zeros stay zeros). Returns false,
// with acc as it was, when some add is doubtful.
template <int kN>
FURNACE_EIGHT_LANE_ADDS_INLINE bool AddRowsEightLanes(double* acc, const double* rows, int modes) {
  static_assert(kN >= 1 && kN <= 8);
  using namespace wide_adds_detail;
  constexpr __mmask8 kLanes = static_cast<__mmask8>((1u << kN) - 1);
  __m512d sum = _mm512_loadu_pd(acc);
  __mmask8 doubtful = 0;
  for (int k = 0; k < modes; ++k, rows += kN) sum = Add(sum, _mm512_maskz_loadu_pd(kLanes, rows), doubtful);
  if (doubtful != 0) return false;
  _mm512_storeu_pd(acc, sum);
  return true;
}

}  // namespace furnace
