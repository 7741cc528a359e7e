#include "core/fft.h"

#include <fftw3.h>

#include <string>
#include <unordered_map>

namespace kivolt {
namespace {

enum Direction { kForward = 0, kInverse = 1 };

// FFTW's SIMD plans require the arrays they run on to have the alignment of
// the arrays they were planned with; other arrays need an unaligned plan.
struct PlanPair {
  fftwf_plan aligned = nullptr;
  fftwf_plan unaligned = nullptr;
};

// Builds a plan under the planner lock. FFTW_ESTIMATE keeps planning cheap and
// deterministic and leaves the planning arrays untouched.
fftwf_plan create_plan(Direction direction, size_t n, bool aligned) {
  FftVector<float> real(n);
  FftVector<std::complex<float>> bins(n / 2 + 1);
  auto* complex = reinterpret_cast<fftwf_complex*>(bins.data());
  fftwf_iodim64 dim{static_cast<ptrdiff_t>(n), 1, 1};
  unsigned flags = FFTW_ESTIMATE | (aligned ? 0u : FFTW_UNALIGNED);
  std::lock_guard<std::mutex> lock(fftw_planner_mutex());
  if (direction == kForward) {
    return fftwf_plan_guru64_dft_r2c(1, &dim, 0, nullptr, real.data(), complex,
                                     flags | FFTW_PRESERVE_INPUT);
  }
  return fftwf_plan_guru64_dft_c2r(1, &dim, 0, nullptr, complex, real.data(),
                                   flags | FFTW_DESTROY_INPUT);
}

// The calling thread's plans, kept per direction and length for the thread's
// lifetime. The most recently used length of each direction is remembered so
// the usual case (one length for a whole STFT) skips the map lookup.
class FftCache {
 public:
  FftCache() = default;
  FftCache(const FftCache&) = delete;
  FftCache& operator=(const FftCache&) = delete;

  ~FftCache() {
    std::lock_guard<std::mutex> lock(fftw_planner_mutex());
    for (Slot& slot : slots_) {
      for (auto& [n, pair] : slot.plans) {
        if (pair.aligned) fftwf_destroy_plan(pair.aligned);
        if (pair.unaligned) fftwf_destroy_plan(pair.unaligned);
      }
    }
  }

  static FftCache& for_this_thread() {
    thread_local FftCache cache;
    return cache;
  }

  // The plan for length n, or null when FFTW cannot plan it.
  fftwf_plan plan(Direction direction, size_t n, bool aligned) {
    Slot& slot = slots_[direction];
    if (slot.last == nullptr || slot.last_n != n) {
      slot.last = &slot.plans[n];  // map nodes never move
      slot.last_n = n;
    }
    fftwf_plan& plan = aligned ? slot.last->aligned : slot.last->unaligned;
    if (plan == nullptr) plan = create_plan(direction, n, aligned);
    return plan;
  }

 private:
  struct Slot {
    std::unordered_map<size_t, PlanPair> plans;
    size_t last_n = 0;
    PlanPair* last = nullptr;
  };
  Slot slots_[2];
};

KivoltError plan_error(size_t n) {
  return KivoltError::fft("cannot plan a real FFT of length " +
                          std::to_string(n));
}

Status check_bin_count(size_t n, size_t bins) {
  if (bins == n / 2 + 1) return ok_status();
  return KivoltError::shape_mismatch(std::to_string(n / 2 + 1),
                                     std::to_string(bins));
}

// Bin 0, and bin n/2 of an even n, of the spectrum of a real signal are real.
// A spectrum built by arithmetic on phases (a phase vocoder's) carries
// rounding-level imaginary parts there; the inverse drops them, as a real
// inverse transform does, and clears them itself so that the result never
// depends on what the FFTW algorithm of a length does with them.
void drop_imaginary_edge_parts(std::span<std::complex<float>> spectrum,
                               size_t n) {
  spectrum.front().imag(0.0f);
  if (n % 2 == 0) spectrum.back().imag(0.0f);
}

}  // namespace

bool fft_aligned(const void* data) {
  return fftwf_alignment_of(static_cast<float*>(const_cast<void*>(data))) == 0;
}

std::mutex& fftw_planner_mutex() {
  // Never destroyed: thread-exit cleanup of plans may run after static
  // destructors.
  static auto* mutex = [] {
    // FFTW has one planner per process, but each extension module of the
    // package links its own copy of this library and so of this mutex:
    // FFTW's own lock serialises planning across all of them.
    fftwf_make_planner_thread_safe();
    return new std::mutex;
  }();
  return *mutex;
}

Status rfft(std::span<const float> input,
            std::span<std::complex<float>> output) {
  size_t n = input.size();
  KV_TRY(check_bin_count(n, output.size()));
  if (n == 0) {
    output[0] = {};
    return ok_status();
  }
  bool aligned =
      fft_aligned(input.data()) && fft_aligned(output.data());
  fftwf_plan plan = FftCache::for_this_thread().plan(kForward, n, aligned);
  if (plan == nullptr) return plan_error(n);
  // The plan preserves its input (FFTW_PRESERVE_INPUT), so the cast is safe.
  fftwf_execute_dft_r2c(plan, const_cast<float*>(input.data()),
                        reinterpret_cast<fftwf_complex*>(output.data()));
  return ok_status();
}

Result<std::vector<std::complex<float>>> rfft_alloc(
    std::span<const float> input, size_t n) {
  std::vector<std::complex<float>> bins(n / 2 + 1);
  KV_TRY(rfft(input, bins));
  return bins;
}

Status irfft(std::span<std::complex<float>> spectrum, std::span<float> output) {
  size_t n = output.size();
  KV_TRY(check_bin_count(n, spectrum.size()));
  if (n == 0) return ok_status();
  drop_imaginary_edge_parts(spectrum, n);
  bool aligned =
      fft_aligned(spectrum.data()) && fft_aligned(output.data());
  fftwf_plan plan = FftCache::for_this_thread().plan(kInverse, n, aligned);
  if (plan == nullptr) return plan_error(n);
  fftwf_execute_dft_c2r(plan, reinterpret_cast<fftwf_complex*>(spectrum.data()),
                        output.data());
  return ok_status();
}

}  // namespace kivolt
