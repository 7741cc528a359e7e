#include "core/spectrum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "core/fft.h"
#include "core/overlap_add.h"
#include "util/ascii.h"
#include "util/fast_polar.h"
#include "util/finite.h"
#include "util/large_buffer.h"
#include "util/size_limit.h"
#include "util/transpose.h"
#include "util/utils.h"
#include "util/vector_versions.h"
#include "util/worker_pool.h"

namespace kivolt {
namespace {

// Below this many frames, handing work to the pool costs more than it saves.
constexpr size_t kParallelMinFrames = 32;

// Frames whose spectra are gathered before they are written out. Frame t
// fills column t, one element in each of its rows; a block of frames writes a
// run of this many elements per row instead, which keeps the stores to the
// large output from touching a new cache line (and page) each. The pool
// hands out whole blocks, so that a consumer of the blocks sees runs of
// frames that fill its vectors.
constexpr size_t kBlockFrames = 64;

// Powers closer than this to 1 or 2 take the exact hypot / re² + im² paths.
constexpr float kPowerTolerance = 1e-12f;

Status for_frame_ranges(size_t n_frames, bool parallel,
                        const RangeStatusBody& body) {
  if (!parallel) return body(0, n_frames);
  return parallel_for_status(n_frames, body);
}

// Not empty, and unless known to be finite, no non-finite sample.
Status validate_signal(std::span<const float> y, SampleCheck check) {
  if (y.empty()) return KivoltError::invalid_audio("audio buffer is empty");
  if (check == SampleCheck::kKnownFinite) return ok_status();
  size_t i = first_non_finite(y);
  if (i == y.size()) return ok_status();
  float v = y[i];
  std::string text = std::isnan(v) ? "NaN" : v > 0 ? "inf" : "-inf";
  return KivoltError::invalid_audio("non-finite value at index " +
                                    std::to_string(i) + ": " + text);
}

std::vector<float> pad_signal(std::span<const float> y, size_t p,
                              PadMode mode) {
  switch (mode) {
    case PadMode::kEdge:
      return pad_edge(y, p);
    case PadMode::kReflect:
      return pad_reflect(y, p);
    case PadMode::kZero:
      break;
  }
  std::vector<float> out(y.size() + 2 * p, 0.0f);
  std::copy(y.begin(), y.end(), out.begin() + p);
  return out;
}

// y padded by p on each side for frames of frame_length samples. A frame
// that reaches into the padding lies within the first or the last
// p + frame_length padded samples, and every pad mode fills an end from the
// p + 1 samples nearest to it; so with frame_length > p, padding the first
// and the last frame_length samples of y gives both ends.
PaddedSignal pad_ends(std::span<const float> y, size_t p, size_t frame_length,
                      PadMode mode) {
  PaddedSignal signal{y, p, {}, {}};
  if (y.size() < frame_length || frame_length <= p) {
    signal.head = pad_signal(y, p, mode);
    return signal;
  }
  signal.head = pad_signal(y.first(frame_length), p, mode);
  signal.head.resize(p + frame_length);
  signal.tail = pad_signal(y.last(frame_length), p, mode);
  signal.tail.erase(signal.tail.begin(), signal.tail.begin() + p);
  return signal;
}

// Number of frames of n_fft samples every hop samples in `padded`.
Result<size_t> count_frames(size_t padded_length, size_t n_fft, size_t hop) {
  if (padded_length < n_fft) {
    return KivoltError::insufficient_data(n_fft, padded_length);
  }
  return (padded_length - n_fft) / hop + 1;
}

// out[j] = x[j] * window[j] for every j < n.
KIVOLT_VECTOR_VERSIONS void apply_window(const float* x, const float* window,
                                         size_t n, float* out) {
  for (size_t j = 0; j < n; ++j) out[j] = x[j] * window[j];
}

// Hands the spectra of the windowed frames of `signal` to a consumer a block
// of kBlockFrames frames at a time (the last may hold fewer), as
// consume(first, count, block, stride) with bin k of frame first + f at
// block[f * stride + k]. Ranges of whole blocks run on the pool above the
// threshold, each with a consumer of its own from make_consumer().
template <class MakeConsumer>
Status transform_blocks(const PaddedSignal& signal,
                        std::span<const float> window, size_t hop,
                        size_t n_frames, const MakeConsumer& make_consumer) {
  size_t n_fft = window.size();
  size_t bins = n_fft / 2 + 1;
  // Block rows start on the FFT alignment so that every frame is transformed
  // with the same plan, wherever it sits in its block.
  constexpr size_t kAlignedBins =
      static_cast<size_t>(FftAllocator<std::complex<float>>::kAlignment) /
      sizeof(std::complex<float>);
  size_t stride = (bins + kAlignedBins - 1) / kAlignedBins * kAlignedBins;
  auto transform_range = [&](size_t first_block, size_t end_block) -> Status {
    const size_t begin = first_block * kBlockFrames;
    const size_t end = std::min(n_frames, end_block * kBlockFrames);
    FftVector<float> frame(n_fft);
    FftVector<std::complex<float>> block(
        std::min(kBlockFrames, end - begin) * stride);
    auto consume = make_consumer();
    for (size_t first = begin; first < end; first += kBlockFrames) {
      size_t count = std::min(kBlockFrames, end - first);
      for (size_t f = 0; f < count; ++f) {
        const float* x = signal.samples((first + f) * hop, n_fft);
        apply_window(x, window.data(), n_fft, frame.data());
        KV_TRY(rfft(frame, std::span(block).subspan(f * stride, bins)));
      }
      consume(first, count, block.data(), stride);
    }
    return ok_status();
  };
  return for_frame_ranges((n_frames + kBlockFrames - 1) / kBlockFrames,
                          n_frames >= kParallelMinFrames, transform_range);
}

// The part [start, end) of the `total` overlap-added samples that istft
// returns: centring padding dropped, capped (never padded) to `length`.
std::pair<size_t, size_t> kept_range(size_t total, size_t n_fft, bool center,
                                     std::optional<size_t> length) {
  if (!center) return {0, length ? std::min(total, *length) : total};
  // total >= n_fft, so neither end falls before the start.
  size_t half = n_fft / 2;
  return {half, length ? std::min(total - half, *length) + half : total - half};
}

// Raises every value to at least (largest non-NaN value - top_db). fmax also
// replaces NaN values by the floor, unless the floor itself is NaN.
void clip_to_top_db(std::vector<float>& db, float top_db) {
  float peak = -std::numeric_limits<float>::infinity();
  for (float v : db) {
    if (v > peak) peak = v;
  }
  float floor = peak - top_db;
  for (float& v : db) v = std::fmax(v, floor);
}

// factor * log10(max(x, amin)) - ref_db in place; fmax picks the non-NaN
// operand.
void to_db_in_place(std::vector<float>& values, float factor, float ref_db,
                    float amin) {
  for (float& v : values) v = factor * std::log10(std::fmax(v, amin)) - ref_db;
}

Matrix<float> to_db(MatrixView<float> s, float factor, float ref_db,
                    float amin) {
  Matrix<float> out{s.rows, s.cols, std::vector<float>(s.data, s.data + s.size())};
  to_db_in_place(out.data, factor, ref_db, amin);
  return out;
}

Matrix<float> from_db(MatrixView<float> s_db, float ref, float divisor) {
  Matrix<float> out{s_db.rows, s_db.cols, std::vector<float>(s_db.size())};
  for (size_t i = 0; i < s_db.size(); ++i) {
    out.data[i] = ref * std::pow(10.0f, s_db.data[i] / divisor);
  }
  return out;
}

}  // namespace

const float* PaddedSignal::samples(size_t start, size_t length) const {
  if (start >= pad && start + length <= pad + y.size()) {
    return y.data() + (start - pad);
  }
  if (start + length <= head.size()) return head.data() + start;
  return tail.data() + (start - (size() - tail.size()));
}

MagnitudePower::MagnitudePower(float power)
    : kind_(std::fabs(power - 2.0f) < kPowerTolerance   ? Kind::kSquare
            : std::fabs(power - 1.0f) < kPowerTolerance ? Kind::kMagnitude
                                                        : Kind::kPow),
      power_(power) {}

void MagnitudePower::apply(std::span<const std::complex<float>> in,
                           std::span<float> out) const {
  // One loop per path keeps the common cases free of branches.
  if (kind_ == Kind::kSquare) {
    for (size_t i = 0; i < in.size(); ++i) {
      out[i] = in[i].real() * in[i].real() + in[i].imag() * in[i].imag();
    }
    return;
  }
  if (kind_ == Kind::kMagnitude) return fast_magnitude(in, out);
  for (size_t i = 0; i < in.size(); ++i) out[i] = (*this)(in[i]);
}

Result<PadMode> parse_pad_mode(std::string_view text) {
  std::string key = ascii_lower(text);
  if (key == "constant" || key == "zero" || key == "symmetric" ||
      key == "linear_ramp") {
    return PadMode::kZero;
  }
  if (key == "edge") return PadMode::kEdge;
  if (key == "reflect") return PadMode::kReflect;
  return KivoltError::invalid_parameter(
      "pad_mode", "unsupported pad mode: '" + std::string(text) + "'");
}

Result<StftPlan> plan_stft(std::span<const float> y, size_t n_fft,
                           std::optional<size_t> hop_length,
                           std::optional<size_t> win_length,
                           const WindowSpec& window, bool center,
                           PadMode pad_mode, SampleCheck check) {
  size_t win = win_length.value_or(n_fft);
  size_t hop = hop_length.value_or(win / 4);
  if (hop == 0) {
    return KivoltError::invalid_parameter("hop_length", "must be > 0");
  }
  KV_TRY(validate_signal(y, check));
  KV_TRY(checked_count("n_fft", {n_fft, 2}, sizeof(float)));
  KV_TRY(checked_count("win_length", {win}, sizeof(float)));
  // A window longer than the frame is refused before it is made.
  KV_TRY(check_pad_center(win, n_fft));
  KV_ASSIGN_OR_RETURN(std::vector<float> short_window, get_window(window, win));
  StftPlan plan;
  plan.hop_length = hop;
  KV_ASSIGN_OR_RETURN(plan.window, pad_center(short_window, n_fft));
  plan.signal = center ? pad_ends(y, n_fft / 2, n_fft, pad_mode)
                       : PaddedSignal{y, 0, {}, {}};
  KV_ASSIGN_OR_RETURN(plan.n_frames,
                      count_frames(plan.signal.size(), n_fft, hop));
  KV_TRY(checked_count("n_fft", {plan.bins(), plan.n_frames},
                       sizeof(std::complex<float>)));
  return plan;
}

Status fill_stft(const StftPlan& plan, std::span<std::complex<float>> out,
                 TransposeStores stores) {
  if (out.size() != plan.bins() * plan.n_frames) {
    return InternalFault{"stft: output size does not match the plan"};
  }
  // Every block writes into every row.
  fault_in(out.data(), out.size_bytes());
  const size_t bins = plan.bins();
  const size_t n_frames = plan.n_frames;
  return transform_blocks(
      plan.signal, plan.window, plan.hop_length, n_frames, [&] {
        return [&, frames = std::vector<const std::complex<float>*>(
                       kBlockFrames),
                rows = std::vector<std::complex<float>*>(bins)](
                   size_t first, size_t count,
                   const std::complex<float>* block, size_t stride) mutable {
          for (size_t f = 0; f < count; ++f) frames[f] = block + f * stride;
          for (size_t k = 0; k < bins; ++k) {
            rows[k] = out.data() + k * n_frames + first;
          }
          transpose(count, bins, frames.data(), rows.data(), stores);
        };
      });
}

Result<Matrix<std::complex<float>>> stft(std::span<const float> y, size_t n_fft,
                                         std::optional<size_t> hop_length,
                                         std::optional<size_t> win_length,
                                         const WindowSpec& window, bool center,
                                         PadMode pad_mode) {
  KV_ASSIGN_OR_RETURN(StftPlan plan, plan_stft(y, n_fft, hop_length, win_length,
                                               window, center, pad_mode));
  auto out = Matrix<std::complex<float>>::zeros(plan.bins(), plan.n_frames);
  KV_TRY(fill_stft(plan, out.data));
  return out;
}

namespace {

Result<IstftPlan> plan_istft_of_source(size_t n_frames, size_t n_fft,
                                       std::optional<size_t> hop_length,
                                       std::optional<size_t> win_length,
                                       const WindowSpec& window, bool center,
                                       std::optional<size_t> length) {
  size_t win = win_length.value_or(n_fft);
  size_t hop = hop_length.value_or(win / 4);
  size_t total = 0;
  if (__builtin_mul_overflow(hop, n_frames - 1, &total) ||
      __builtin_add_overflow(total, n_fft, &total)) {
    return KivoltError::invalid_parameter("hop_length",
                                          "output length overflows");
  }
  KV_TRY(checked_count("win_length", {win}, sizeof(float)));
  KV_TRY(checked_count("hop_length", {total, 2}, sizeof(float)));
  KV_TRY(check_pad_center(win, n_fft));
  KV_ASSIGN_OR_RETURN(std::vector<float> short_window, get_window(window, win));
  IstftPlan plan;
  KV_ASSIGN_OR_RETURN(plan.window, pad_center(short_window, n_fft));
  plan.hop_length = hop;
  plan.n_frames = n_frames;
  const auto [start, end] = kept_range(total, n_fft, center, length);
  plan.start = start;
  plan.length = end - start;
  return plan;
}

Result<IstftPlan> plan_istft_of_length(
    MatrixView<std::complex<float>> stft_matrix, size_t n_fft,
    std::optional<size_t> hop_length, std::optional<size_t> win_length,
    const WindowSpec& window, bool center, std::optional<size_t> length) {
  const MatrixView<std::complex<float>>& s = stft_matrix;
  if (s.cols == 0) {
    return KivoltError::invalid_parameter("stft_matrix",
                                          "must have at least one frame");
  }
  if (s.rows < 2) {
    return KivoltError::invalid_parameter(
        "stft_matrix", "must have at least 2 frequency bins");
  }
  if (s.rows != n_fft / 2 + 1) {
    return KivoltError::shape_mismatch(std::to_string(n_fft / 2 + 1) + " bins",
                                       std::to_string(s.rows) + " bins");
  }
  return plan_istft_of_source(s.cols, n_fft, hop_length, win_length, window,
                              center, length);
}

Status fill_istft_from(const IstftPlan& plan, const SpectrumSource& source,
                       std::span<float> out) {
  if (out.size() != plan.length) {
    return InternalFault{"istft: output size does not match the plan"};
  }
  return overlap_add(source, plan.n_frames, plan.window, plan.hop_length,
                     plan.start, out);
}

// istft's signal as `plan` describes it, from `source`, in a vector of its
// own.
Result<std::vector<float>> istft_signal(const IstftPlan& plan,
                                        const SpectrumSource& source) {
  std::vector<float> out = large_vector<float>(plan.length);
  KV_TRY(fill_istft_from(plan, source, out));
  return out;
}

// The frames of a spectrogram matrix as istft reads them: the columns of a
// few frames together, from runs of elements of each row.
SpectrumSource matrix_columns(MatrixView<std::complex<float>> s) {
  return [s](size_t first, std::span<FftVector<std::complex<float>>> spectra) {
    std::vector<const std::complex<float>*> rows(s.rows);
    for (size_t k = 0; k < s.rows; ++k) rows[k] = &s.at(k, first);
    std::vector<std::complex<float>*> frames(spectra.size());
    for (size_t f = 0; f < spectra.size(); ++f) frames[f] = spectra[f].data();
    transpose(s.rows, spectra.size(), rows.data(), frames.data());
  };
}

// The n_fft that istft takes for a spectrogram of `rows` bins (even; fewer
// than 2 bins are refused by its checks).
size_t even_n_fft(size_t rows) { return rows < 2 ? 0 : 2 * (rows - 1); }

}  // namespace

Result<std::vector<float>> istft_of_source(
    size_t n_frames, size_t n_fft, std::optional<size_t> hop_length,
    std::optional<size_t> win_length, const WindowSpec& window, bool center,
    std::optional<size_t> length, const SpectrumSource& source) {
  KV_ASSIGN_OR_RETURN(const IstftPlan plan,
                      plan_istft_of_source(n_frames, n_fft, hop_length,
                                           win_length, window, center, length));
  return istft_signal(plan, source);
}

Result<std::vector<float>> istft(MatrixView<std::complex<float>> stft_matrix,
                                 std::optional<size_t> hop_length,
                                 std::optional<size_t> win_length,
                                 const WindowSpec& window, bool center,
                                 std::optional<size_t> length) {
  return istft_of_length(stft_matrix, even_n_fft(stft_matrix.rows),
                         hop_length, win_length, window, center, length);
}

Result<IstftPlan> plan_istft(MatrixView<std::complex<float>> stft_matrix,
                             std::optional<size_t> hop_length,
                             std::optional<size_t> win_length,
                             const WindowSpec& window, bool center,
                             std::optional<size_t> length) {
  return plan_istft_of_length(stft_matrix, even_n_fft(stft_matrix.rows),
                              hop_length, win_length, window, center, length);
}

Status fill_istft(const IstftPlan& plan,
                  MatrixView<std::complex<float>> stft_matrix,
                  std::span<float> out) {
  return fill_istft_from(plan, matrix_columns(stft_matrix), out);
}

Result<std::vector<float>> istft_of_length(
    MatrixView<std::complex<float>> stft_matrix, size_t n_fft,
    std::optional<size_t> hop_length, std::optional<size_t> win_length,
    const WindowSpec& window, bool center, std::optional<size_t> length) {
  KV_ASSIGN_OR_RETURN(const IstftPlan plan,
                      plan_istft_of_length(stft_matrix, n_fft, hop_length,
                                           win_length, window, center, length));
  return istft_signal(plan, matrix_columns(stft_matrix));
}

Result<StftPlan> plan_spectrogram(std::span<const float> y, size_t n_fft,
                                  size_t hop_length, const WindowSpec& window) {
  if (hop_length == 0) {
    return KivoltError::invalid_parameter("hop_length", "must be > 0");
  }
  KV_TRY(checked_count("n_fft", {n_fft, 2}, sizeof(float)));
  StftPlan plan;
  plan.hop_length = hop_length;
  KV_ASSIGN_OR_RETURN(plan.window, get_window(window, n_fft));
  plan.signal = pad_ends(y, n_fft / 2, n_fft, PadMode::kZero);
  KV_ASSIGN_OR_RETURN(plan.n_frames,
                      count_frames(plan.signal.size(), n_fft, hop_length));
  KV_TRY(checked_count("n_fft", {plan.bins(), plan.n_frames}, sizeof(float)));
  return plan;
}

Status stream_spectrogram(const StftPlan& plan, float power,
                          const PowerBlockSink& sink) {
  const size_t bins = plan.bins();
  const MagnitudePower convert(power);
  return transform_blocks(
      plan.signal, plan.window, plan.hop_length, plan.n_frames, [&] {
        return [&, rows = std::vector<float>(bins * kBlockFrames),
                frames = std::vector<float>(bins * kBlockFrames)](
                   size_t first, size_t count,
                   const std::complex<float>* block, size_t stride) mutable {
          // Each frame converted whole, in the vector loops of apply(), then
          // the block turned to rows.
          for (size_t f = 0; f < count; ++f) {
            convert.apply({block + f * stride, bins},
                          std::span(frames).subspan(f * bins, bins));
          }
          for (size_t k = 0; k < bins; ++k) {
            for (size_t f = 0; f < count; ++f) {
              rows[k * count + f] = frames[f * bins + k];
            }
          }
          sink(first, count, rows.data());
        };
      });
}

Result<Matrix<float>> spectrogram(
    std::optional<std::span<const float>> y,
    std::optional<MatrixView<std::complex<float>>> s, size_t n_fft,
    size_t hop_length, const WindowSpec& window, float power) {
  if (s) {
    Matrix<float> out{s->rows, s->cols, std::vector<float>(s->size())};
    MagnitudePower(power).apply({s->data, s->size()}, out.data);
    return out;
  }
  if (!y) {
    return KivoltError::invalid_parameter("y/S",
                                          "either y or S must be provided");
  }
  KV_ASSIGN_OR_RETURN(const StftPlan plan,
                      plan_spectrogram(*y, n_fft, hop_length, window));
  auto out = Matrix<float>::zeros(plan.bins(), plan.n_frames);
  KV_TRY(stream_spectrogram(
      plan, power, [&out](size_t first, size_t count, const float* rows) {
        for (size_t k = 0; k < out.rows; ++k) {
          std::copy_n(rows + k * count, count, &out.at(k, first));
        }
      }));
  return out;
}

Matrix<float> power_to_db(MatrixView<float> s, bool clip, float ref, float amin,
                          float top_db) {
  return power_to_db(Matrix<float>{s.rows, s.cols,
                                   std::vector<float>(s.data, s.data + s.size())},
                     clip, ref, amin, top_db);
}

Matrix<float> power_to_db(Matrix<float>&& s, bool clip, float ref, float amin,
                          float top_db) {
  float ref_db = 10.0f * std::log10(std::fmax(ref, amin));
  Matrix<float> out = std::move(s);
  to_db_in_place(out.data, 10.0f, ref_db, amin);
  if (clip) clip_to_top_db(out.data, top_db);
  return out;
}

Matrix<float> amplitude_to_db(MatrixView<float> s, float ref, float amin,
                              float top_db) {
  float ref_db = 10.0f * std::log10(std::fmax(ref * ref, amin * amin));
  Matrix<float> out = to_db(s, 20.0f, ref_db, amin);
  if (top_db > 0.0f) clip_to_top_db(out.data, top_db);
  return out;
}

Matrix<float> db_to_power(MatrixView<float> s_db, float ref) {
  return from_db(s_db, ref, 10.0f);
}

Matrix<float> db_to_amplitude(MatrixView<float> s_db, float ref) {
  return from_db(s_db, ref, 20.0f);
}

MagPhase magphase(MatrixView<std::complex<float>> d, float power) {
  MagPhase result{
      Matrix<float>{d.rows, d.cols, std::vector<float>(d.size())},
      Matrix<std::complex<float>>{d.rows, d.cols,
                                  std::vector<std::complex<float>>(d.size())}};
  for (size_t i = 0; i < d.size(); ++i) {
    std::complex<float> c = d.data[i];
    float m = std::hypot(c.real(), c.imag());
    result.magnitude.data[i] = std::pow(m, power);
    result.phase.data[i] = m > 0.0f
                               ? std::complex<float>(c.real() / m, c.imag() / m)
                               : std::complex<float>(1.0f, 0.0f);
  }
  return result;
}

}  // namespace kivolt
