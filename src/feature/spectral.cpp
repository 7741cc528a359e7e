/*
 * Computes framewise features: mel spectrogram, MFCC, chroma, spectral centroid and RMS. Each
 * works from a signal y or a given spectrogram S, and S takes precedence when both are present. A
 * mel spectrogram from a signal is built frame by frame with its own centred Hann framing, summing
 * each mel band only over its positive-weight bins. Chroma and centroid turn their filters into
 * bin-major weights for bank_sums, which either multiplies a given S in parallel blocks or streams
 * a planned STFT without storing it. MFCC is a DCT of the dB-scaled mel power. RMS either averages
 * columns of S or sums squared samples of centred frames.
 */
#include "feature/spectral.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "core/fft.h"
#include "core/spectrum.h"
#include "dsp/dct.h"
#include "dsp/windows.h"
#include "filters/chroma.h"
#include "filters/mel.h"
#include "util/dense.h"
#include "util/scaled_add.h"
#include "util/size_limit.h"
#include "util/utils.h"
#include "util/worker_pool.h"

namespace kivolt {
namespace {

// Frames whose sums of squares rms accumulates side by side.
constexpr size_t kRmsFramesAtOnce = 8;

// Every missing-input error names the pair "y/S" as the parameter.
KivoltError missing_input(const char* reason) {
  return KivoltError::invalid_parameter("y/S", reason);
}

KivoltError zero_hop() {
  return KivoltError::invalid_parameter("hop_length", "must be > 0");
}

// Copies a view into an owned matrix, so mfcc can keep a given S and a computed mel spectrogram in
// the same variable.
Matrix<float> copy_of(MatrixView<float> s) {
  return {s.rows, s.cols, std::vector<float>(s.data, s.data + s.size())};
}

// The bins [first, last] where a mel band has positive weight.
struct BandSpan {
  size_t first = 0;
  size_t last = 0;
  // Stays true for a band with no positive weight; first and last then carry no meaning.
  bool empty = true;
};

// Scans each row of the bank once. A row with positive weights at bins 3, 4 and 7 gets first 3 and
// last 7, so the zero bins inside the span are still visited later.
std::vector<BandSpan> band_spans(const Matrix<float>& bank) {
  std::vector<BandSpan> spans(bank.rows);
  for (size_t j = 0; j < bank.rows; ++j) {
    for (size_t k = 0; k < bank.cols; ++k) {
      if (bank.at(j, k) > 0.0f) {
        if (spans[j].empty) spans[j].first = k;
        spans[j].last = k;
        spans[j].empty = false;
      }
    }
  }
  return spans;
}

Result<Matrix<float>> mel_from_signal(std::span<const float> y,
                                      const Matrix<float>& bank, size_t n_fft,
                                      size_t hop_length, float power) {
  if (hop_length == 0) return zero_hop();
  // Checks n_fft against the size limit before the frame buffers below are sized from it.
  KV_TRY(checked_count("n_fft", {n_fft, 2}, sizeof(float)));
  KV_ASSIGN_OR_RETURN(std::vector<float> window,
                      get_window(NamedWindow{"hann"}, n_fft));
  KV_ASSIGN_OR_RETURN(window, pad_center(window, n_fft));
  const size_t half = n_fft / 2;
  // Centred framing pads half = n_fft/2 samples on each side. With 1000 samples, n_fft 512 and hop
  // 256, that is 1512 padded samples and (1512 − 512)/256 + 1 = 4 frames.
  const size_t padded = y.size() + 2 * half;
  // Since 2·half is n_fft or n_fft − 1, this only happens for an empty y with an odd n_fft.
  if (padded < n_fft) return KivoltError::insufficient_data(n_fft, padded);
  const size_t n_frames = (padded - n_fft) / hop_length + 1;
  const std::vector<BandSpan> spans = band_spans(bank);
  KV_TRY(checked_count("n_mels", {bank.rows, n_frames}, sizeof(float)));
  Matrix<float> out = Matrix<float>::zeros(bank.rows, n_frames);
  FftVector<float> frame(n_fft);
  FftVector<std::complex<float>> spectrum(n_fft / 2 + 1);
  std::vector<float> power_spectrum(spectrum.size());
  const MagnitudePower to_power(power);
  for (size_t t = 0; t < n_frames; ++t) {
    // Frame sample i is sample start + i - half of y, or 0 outside y.
    const ptrdiff_t start = static_cast<ptrdiff_t>(t * hop_length) -
                            static_cast<ptrdiff_t>(half);
    const ptrdiff_t n = static_cast<ptrdiff_t>(y.size());
    // first and end bound the part of the frame that overlaps y. Frame 0 with half 256 has start
    // −256, so its first 256 samples are padding.
    const size_t first = static_cast<size_t>(std::clamp<ptrdiff_t>(-start, 0, n_fft));
    const size_t end = static_cast<size_t>(
        std::clamp<ptrdiff_t>(n - start, static_cast<ptrdiff_t>(first), n_fft));
    // The buffer is reused across frames, so both padded parts are rewritten every frame rather
    // than left from the previous one.
    std::fill(frame.begin(), frame.begin() + first, 0.0f);
    for (size_t i = first; i < end; ++i) {
      frame[i] = y[static_cast<size_t>(start) + i] * window[i];
    }
    std::fill(frame.begin() + end, frame.end(), 0.0f);
    KV_TRY(rfft(frame, spectrum));
    to_power.apply(spectrum, power_spectrum);
    for (size_t j = 0; j < bank.rows; ++j) {
      // A band without positive weight keeps its row of zeros.
      if (spans[j].empty) continue;
      float sum = 0.0f;
      // Only bins between the band's first and last positive weight are summed, in ascending
      // order.
      for (size_t k = spans[j].first; k <= spans[j].last; ++k) {
        sum += bank.at(j, k) * power_spectrum[k];
      }
      out.at(j, t) = sum;
    }
  }
  return out;
}

// Weighted sums over the first n_bins bins of each frame of the power
// spectrogram, S or else |stft|^power of the frames `plan` describes:
// (n_sums, n_frames), sum j of frame t = Σ_k weights[k * n_sums + j] · S[k, t]
// with the terms added in ascending k. From a plan the spectrogram is never
// stored whole: each block of frames is summed while its spectra are in
// cache. Error: InvalidParameter `sums_name` (sums beyond memory).
Result<Matrix<float>> bank_sums(const std::optional<StftPlan>& plan,
                                OptionalSpectrogram s, float power,
                                std::span<const float> weights, size_t n_bins,
                                size_t n_sums, const char* sums_name) {
  // The frame count comes from S when present; otherwise plan must hold a value, which
  // plan_unless_given provides when S is absent.
  const size_t n_frames = s ? s->cols : plan->n_frames;
  KV_TRY(checked_count(sums_name, {n_sums, n_frames}, sizeof(float)));
  Matrix<float> out = Matrix<float>::zeros(n_sums, n_frames);
  if (s) {
    // Bins beyond S's rows are never read, so weights for them have no effect.
    const size_t m = std::min(n_bins, s->rows);
    // Each worker gets a contiguous block of frames and writes only those output columns, so no
    // two blocks write the same column.
    parallel_for(n_frames, [&](size_t begin, size_t end) {
      add_bank_product(weights.data(), n_sums, &s->at(0, begin), m, s->cols,
                       end - begin, &out.at(0, begin), n_frames);
    });
    return out;
  }
  const size_t m = std::min(n_bins, plan->bins());
  // stream_spectrogram hands over count frames starting at frame first, stored with count as the
  // row stride, and each block is summed into its own output columns.
  KV_TRY(stream_spectrogram(
      *plan, power, [&](size_t first, size_t count, const float* rows) {
        add_bank_product(weights.data(), n_sums, rows, m, count, count,
                         &out.at(0, first), n_frames);
      }));
  return out;
}

// The framing of y unless S is given, which wins.
Result<std::optional<StftPlan>> plan_unless_given(OptionalSignal y,
                                                  OptionalSpectrogram s,
                                                  size_t n_fft,
                                                  size_t hop_length) {
  // An empty plan tells bank_sums to read S instead.
  if (s) return std::optional<StftPlan>();
  KV_ASSIGN_OR_RETURN(StftPlan plan, plan_spectrogram(*y, n_fft, hop_length,
                                                      NamedWindow{"hann"}));
  return std::optional<StftPlan>(std::move(plan));
}

}  // namespace

Result<Matrix<float>> melspectrogram(OptionalSignal y, OptionalSpectrogram s,
                                     float sr, size_t n_fft, size_t hop_length,
                                     size_t n_mels, float fmin, float fmax,
                                     float power) {
  if (!y && !s) return missing_input("either y or S must be provided");
  KV_ASSIGN_OR_RETURN(const Matrix<float> bank,
                      mel(sr, n_fft, n_mels, fmin, fmax, false, "slaney"));
  // A signal takes the framewise path. A given S is projected with one matrix product and must
  // have bank.cols rows.
  if (!s) return mel_from_signal(*y, bank, n_fft, hop_length, power);
  if (s->rows != bank.cols) {
    return KivoltError::invalid_parameter(
        "S", "has " + std::to_string(s->rows) +
                 " rows, the mel bank of n_fft " + std::to_string(n_fft) +
                 " expects " + std::to_string(bank.cols));
  }
  return matmul(bank, *s);
}

Result<Matrix<float>> mfcc(OptionalSignal y, OptionalSpectrogram s, float sr,
                           size_t n_mfcc, size_t n_fft, size_t hop_length,
                           size_t n_mels, float fmin, float fmax) {
  Matrix<float> mel_power;
  // A given S is taken as mel power and used as is, so the framing and mel arguments matter only
  // without it. Without either input, melspectrogram reports the missing input.
  if (s) {
    mel_power = copy_of(*s);
  } else {
    // The mel spectrogram is computed from the power (exponent 2) spectrum.
    KV_ASSIGN_OR_RETURN(mel_power, melspectrogram(y, std::nullopt, sr, n_fft,
                                                  hop_length, n_mels, fmin,
                                                  fmax, 2.0f));
  }
  const Matrix<float> db = power_to_db(mel_power, true, 1.0f, 1e-10f, 80.0f);
  // Asking for more coefficients than there are mel bands yields one per band: n_mfcc 40 over 20
  // bands gives 20 rows.
  const Matrix<float> basis = dct_basis(std::min(n_mfcc, db.rows), db.rows);
  return matmul(basis, db);
}

Result<Matrix<float>> chroma_stft(OptionalSignal y, OptionalSpectrogram s,
                                  float sr, size_t n_fft, size_t hop_length,
                                  size_t n_chroma, float tuning) {
  if (!y && !s) return missing_input("provide y or S");
  KV_ASSIGN_OR_RETURN(const std::optional<StftPlan> plan,
                      plan_unless_given(y, s, n_fft, hop_length));
  KV_ASSIGN_OR_RETURN(const Matrix<float> bank,
                      chroma(n_fft, n_chroma, sr, tuning));
  // The bank (n_chroma × bins) is transposed into the bin-major layout bank_sums reads: the weight
  // of bin k for class c sits at k·n_chroma + c.
  std::vector<float> weights(bank.cols * n_chroma);
  for (size_t k = 0; k < bank.cols; ++k) {
    for (size_t c = 0; c < n_chroma; ++c) {
      weights[k * n_chroma + c] = bank.at(c, k);
    }
  }
  KV_ASSIGN_OR_RETURN(Matrix<float> out,
                      bank_sums(plan, s, 2.0f, weights, bank.cols, n_chroma,
                                "n_chroma"));
  parallel_for(out.cols, [&](size_t begin, size_t end) {
    for (size_t t = begin; t < end; ++t) {
      // Each frame is scaled so that its largest class is 1. A frame whose classes are all 0 is
      // left unscaled, avoiding a division by zero.
      float peak = 0.0f;
      for (size_t c = 0; c < n_chroma; ++c) peak = std::max(peak, out.at(c, t));
      if (peak > 0.0f) {
        for (size_t c = 0; c < n_chroma; ++c) out.at(c, t) /= peak;
      }
    }
  });
  return out;
}

Result<Matrix<float>> spectral_centroid(OptionalSignal y, OptionalSpectrogram s,
                                        float sr, size_t n_fft,
                                        size_t hop_length) {
  if (!y && !s) return missing_input("provide y or S");
  KV_ASSIGN_OR_RETURN(const std::optional<StftPlan> plan,
                      plan_unless_given(y, s, n_fft, hop_length));
  // Each frame's numerator and denominator; 1 * x is x exactly, so the
  // denominator is the plain sum of the magnitudes.
  // No more weights than S has rows, whatever n_fft says.
  const size_t bins = s ? std::min(n_fft / 2 + 1, s->rows) : plan->bins();
  std::vector<float> weights(2 * bins);
  for (size_t k = 0; k < bins; ++k) {
    // Weights alternate frequency and 1, so sum 0 is Σ f_k·|S| and sum 1 is Σ |S|. Bins at 0 Hz
    // and 1000 Hz with magnitudes 1 and 3 give a centroid of 3000 / 4 = 750 Hz.
    weights[2 * k] = fft_bin_frequency(k, sr, n_fft);
    weights[2 * k + 1] = 1.0f;
  }
  KV_ASSIGN_OR_RETURN(const Matrix<float> sums,
                      bank_sums(plan, s, 1.0f, weights, bins, 2, "n_fft"));
  Matrix<float> out = Matrix<float>::zeros(1, sums.cols);
  for (size_t t = 0; t < sums.cols; ++t) {
    const float num = sums.at(0, t);
    const float den = sums.at(1, t);
    // A frame with a zero denominator gets 0 Hz instead of NaN.
    out.at(0, t) = den > 0.0f ? num / den : 0.0f;
  }
  return out;
}

Result<Matrix<float>> rms(OptionalSignal y, OptionalSpectrogram s,
                          size_t frame_length, size_t hop_length) {
  // With S, each output is the square root of the mean of its column, so a column [4, 0] gives
  // sqrt(2). A negative mean, possible only with negative entries, gives 0 rather than NaN.
  if (s) {
    Matrix<float> out = Matrix<float>::zeros(1, s->cols);
    const float rows = static_cast<float>(s->rows);
    // Row by row over blocks of frames, each sum still in bin order.
    parallel_for(s->cols, [&](size_t begin, size_t end) {
      std::vector<float> sums(end - begin, 0.0f);
      for (size_t k = 0; k < s->rows; ++k) {
        const float* row = &s->at(k, begin);
        for (size_t i = 0; i < end - begin; ++i) sums[i] += row[i];
      }
      for (size_t i = 0; i < end - begin; ++i) {
        out.at(0, begin + i) = std::sqrt(std::max(0.0f, sums[i] / rows));
      }
    });
    return out;
  }
  if (!y) return missing_input("provide y or S");
  if (hop_length == 0) return zero_hop();
  // An odd frame_length drops one sample from the count: 1024 samples at hop 256 give 1024/256 + 1
  // = 5 frames for an even length, but 1023/256 + 1 = 4 for an odd one.
  const size_t odd = frame_length % 2;
  // An empty y with an odd frame_length gives no frames instead of underflowing the subtraction
  // below.
  if (y->size() < odd) return Matrix<float>::zeros(1, 0);
  const size_t n_frames = (y->size() - odd) / hop_length + 1;
  const size_t half = frame_length / 2;
  // The divisor is the full frame_length even where the frame is partly padding, so edge frames
  // come out lower than their samples alone would give.
  const float length = static_cast<float>(frame_length);
  Matrix<float> out = Matrix<float>::zeros(1, n_frames);
  // Frame t covers samples [t·hop − half, t·hop − half + frame_length) of
  // y; the padding outside y adds exact zeros to the sum, so only the part
  // inside y is visited, whatever frame_length is.
  const float* samples = y->data();
  const auto one_frame = [&](size_t t) {
    const size_t start = t * hop_length;
    const size_t first = start >= half ? start - half : 0;
    // frame_length − half is the part of the frame from its centre on, so an odd length reaches
    // one sample further right than left.
    const size_t end = std::min(y->size(), start + (frame_length - half));
    float sum = 0.0f;
    for (size_t i = first; i < end; ++i) sum += samples[i] * samples[i];
    out.at(0, t) = std::sqrt(sum / length);
  };
  // A frame is inside when its first sample is at or after 0 and its last sample before len(y);
  // only these can be read without clamping.
  const auto inside = [&](size_t t) {
    return t * hop_length >= half &&
           t * hop_length - half + frame_length <= y->size();
  };
  parallel_for(n_frames, [&](size_t begin_frame, size_t end_frame) {
    size_t t = begin_frame;
    // Leading frames of the block that reach into the left padding are done one at a time.
    for (; t < end_frame && !inside(t); ++t) one_frame(t);
    // Frames wholly inside y, kRmsFramesAtOnce at a time: their sums are
    // independent, so interleaving them hides the latency of each addition
    // while every sum keeps its order.
    for (; t + kRmsFramesAtOnce <= end_frame && inside(t + kRmsFramesAtOnce - 1);
         t += kRmsFramesAtOnce) {
      // Checking frame t + 7 is enough for the group: frame t is already inside, and the frames in
      // between start later than t and end earlier than t + 7.
      const float* first = samples + (t * hop_length - half);
      std::array<float, kRmsFramesAtOnce> sums{};
      for (size_t i = 0; i < frame_length; ++i) {
        for (size_t f = 0; f < kRmsFramesAtOnce; ++f) {
          // Frame f of the group starts f·hop_length samples after frame t, so the eight reads for
          // each i come from eight frames at the same offset.
          const float v = first[f * hop_length + i];
          sums[f] += v * v;
        }
      }
      for (size_t f = 0; f < kRmsFramesAtOnce; ++f) {
        out.at(0, t + f) = std::sqrt(sums[f] / length);
      }
    }
    // Frames left in the block, including trailing ones that run past len(y), go through the
    // per-frame path.
    for (; t < end_frame; ++t) one_frame(t);
  });
  return out;
}

}  // namespace kivolt
