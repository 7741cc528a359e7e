/*
 * Turns one mono signal into a TrackAnalysis record: per-frame curves, the mel powers in dB, an
 * onset envelope, beat and onset positions, means over frames, and then the descriptor stages.
 * analyze_signal checks its input first. When aggression is wanted at a rate other than 22050 Hz,
 * it analyses without the aggression request and fills the aggression fields from a 22050 Hz copy
 * of the audio. analyze_file_with_tap decodes the file once. When a single known rate is enough,
 * it hands the growing signal to a FrameStream so that frames are analysed while decoding goes on.
 * After a successful analysis it runs the tap's decoded callback and then attaches the file's
 * tags.
 */
#include "analyze/pipeline.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "analyze/aggression_analysis.h"
#include "analyze/amplitude_limit.h"
#include "analyze/analysis_cache.h"
#include "analyze/engine_constants.h"
#include "analyze/frame_analysis.h"
#include "analyze/frame_stream.h"
#include "analyze/stage.h"
#include "analyze/summaries.h"
#include "beat/beat_track.h"
#include "core/audio/load.h"
#include "core/audio/resample.h"
#include "core/spectrum.h"
#include "onset/onset_strength.h"
#include "onset/onset_detect.h"
#include "perceptual/loudness.h"
#include "rhythm/pulse_clarity.h"
#include "util/ascii.h"
#include "util/dense.h"

namespace kivolt {
namespace {

// Mean over frames of each frame's chroma scaled to a maximum of 1.
std::vector<float> chroma_mean(const Matrix<float>& chroma) {
  // Each frame is divided by its own peak before summing, so loud frames do not outweigh quiet
  // ones. For example, a frame of 2, 1, 0 adds 1, 0.5, 0. A frame that is all zero adds its values
  // unchanged.
  std::vector<float> sum(chroma.rows, 0.0f);
  for (size_t t = 0; t < chroma.cols; ++t) {
    float peak = 0.0f;
    for (size_t c = 0; c < chroma.rows; ++c) peak = std::max(peak, chroma.at(c, t));
    for (size_t c = 0; c < chroma.rows; ++c) {
      sum[c] += peak > 0.0f ? chroma.at(c, t) / peak : chroma.at(c, t);
    }
  }
  // chroma.cols is the frame count, at least 1 for any signal.
  for (float& v : sum) v /= static_cast<float>(chroma.cols);
  return sum;
}

// Widens frame indices to the record's 64-bit form.
std::vector<uint64_t> as_frames(const std::vector<size_t>& frames) {
  return {frames.begin(), frames.end()};
}

}  // namespace

namespace {

// What the frame analysis computes for `config`.
FrameContent frame_content(const AnalysisConfig& config, bool extended) {
  // The pitch-class profile is computed only with the extended analysis and when chords are
  // wanted. Aggression does not depend on the extended flag.
  return {extended, extended && config.wants(Feature::kChords),
          config.needs_aggression()};
}

}  // namespace

Result<TrackAnalysis> analyze_signal_inner(
    std::span<const float> y, uint32_t sr, bool extended,
    const AnalysisConfig& config, float zero_crossing_rate,
    FrameStream* streamed, const SignalObserver* fingerprint_signal) {
  // Checked before any frame is analysed, so a version mismatch costs no work.
  KV_TRY(config.check_model_embedding_versions());
  const std::shared_ptr<const AnalysisCache> cache = analysis_cache(sr);
  // A stream returns curves with the content it was built with. analyze_file_with_tap builds it
  // from frame_content(config, config.needs_extended()), the same as the non-streamed branch here.
  FrameCurves curves =
      streamed != nullptr
          ? streamed->finish(y)
          : analyze_frames(y, *cache, frame_content(config, extended));
  // n = floor(len / 512) + 1, so there is always at least one frame.
  const size_t n = curves.frames;
  // Everything after reads the dB form: the powers become it in place.
  const Matrix<float> mel_db =
      power_to_db(std::exchange(curves.mel_power, {}), true, kMelDbReference,
                  kMelDbAmin, kMelDbRange);

  TrackAnalysis r;
  // This depends on y being non-empty and sr being nonzero, which analyze_signal checks.
  // onset_density below divides by this duration.
  r.duration_sec = static_cast<float>(y.size()) / static_cast<float>(sr);
  const std::vector<float> envelope = onset_envelope(mel_db);
  // Beats are tracked from the onset envelope alone; no signal is passed.
  KV_ASSIGN_OR_RETURN(
      const BeatTrackResult beats,
      beat_track_detailed(std::nullopt, envelope, sr, kAnalysisHop, true,
                          kStartBpm, kBeatTightness, config.bpm_min, config.bpm_max));
  r.bpm = beats.bpm;
  r.bpm_raw = beats.bpm_raw;
  r.bpm_candidates = beats.bpm_candidates;
  r.beats = as_frames(beats.beats);
  KV_ASSIGN_OR_RETURN(const std::vector<size_t> onsets,
                      onset_detect(std::nullopt, envelope, sr, kAnalysisHop,
                                   false, kOnsetDelta, 0));
  r.onset_frames = as_frames(onsets);

  // With the loudness feature its stage K-weights the signal once for the
  // whole signal's loudness and the windows' alike.
  if (!config.wants(Feature::kLoudness)) r.loudness_lufs = loudness_lufs(y, sr);

  if (extended) {
    r.mfcc_mean = row_means(matmul(cache->dct, mel_db));
    r.chroma_mean = chroma_mean(curves.chroma);
    std::vector<float> contrast(curves.contrast_sum.begin(),
                                curves.contrast_sum.end());
    // contrast_sum holds totals over all n frames, so dividing by n gives per-band means.
    for (float& v : contrast) v /= static_cast<float>(n);
    r.spectral_contrast_mean = std::move(contrast);
    r.spectral_bandwidth_mean = mean_of(curves.bandwidth);
    r.spectral_rolloff_mean = mean_of(curves.rolloff);
    r.spectral_flatness_mean = mean_of(curves.flatness);
  }

  r.rms_mean = mean_of(curves.rms);
  // curves.rms has n entries, so it is never empty here.
  r.rms_max = *std::max_element(curves.rms.begin(), curves.rms.end());
  r.dynamic_range_db = dynamic_range_db(curves.rms);
  r.spectral_centroid_mean = mean_of(curves.centroid);
  r.zero_crossing_rate = zero_crossing_rate;
  r.onset_density = static_cast<float>(r.onset_frames.size()) / r.duration_sec;
  // Uses the top tempo candidate's score, or 0 when beat tracking gave no candidates.
  r.bpm_confidence = bpm_confidence(
      beats.bpm_candidates.empty() ? 0.0f : beats.bpm_candidates[0].second,
      r.bpm, r.beats.size(), r.duration_sec, r.onset_density,
      pulse_clarity(envelope, r.bpm, sr, kAnalysisHop));

  // The stages get references to the curves, mel_db, the envelope and r, and write their fields
  // into r.
  StageContext context{y, sr, config, *cache, curves, mel_db, envelope, r,
                       {}, {}, {}, fingerprint_signal};
  KV_TRY(run_descriptor_stages(context, extended));
  return r;
}

namespace {

// The analysis of `y` at `sr` without the aggression request, with the
// aggression fields from the canonical analysis of the same audio at 22050 Hz.
Result<TrackAnalysis> analyze_signal_with_precomputed_aggression(
    std::span<const float> y, uint32_t sr, std::span<const float> y_22050,
    const AnalysisConfig& config) {
  // Drops the aggression feature from a copy of the request, matching its name regardless of ASCII
  // case. The caller's config is not changed.
  AnalysisConfig inner = config;
  if (inner.features) {
    std::erase_if(*inner.features, [](const std::string& name) {
      return ascii_iequals(name, feature_spec(Feature::kAggression).name);
    });
  }
  // The zero-crossing rate is taken from the signal before amplitude limiting.
  KV_ASSIGN_OR_RETURN(const float zcr, validated_zero_crossing_rate(y));
  std::vector<float> limited;
  KV_ASSIGN_OR_RETURN(TrackAnalysis r,
                      analyze_signal_inner(limit_amplitude(y, limited), sr,
                                           inner.needs_extended(), inner, zcr));
  KV_ASSIGN_OR_RETURN(const AggressionAnalysis a,
                      analyze_canonical_aggression(y_22050));
  // The aggression fields come from the 22050 Hz analysis, not from the signal at sr.
  store_aggression(a, r);
  // The provenance is set back to the caller's request, including aggression, not the reduced
  // inner request.
  r.provenance.requested_features = config.requested_feature_names();
  r.provenance.aggression_model_id = kAggressionModelId;
  return r;
}

Result<TrackAnalysis> analyze_signal_with_canonical_aggression(
    std::span<const float> y, uint32_t sr, const AnalysisConfig& config) {
  // The 22050 Hz copy is made from y at sr.
  KV_ASSIGN_OR_RETURN(const std::vector<float> y_22050,
                      resample(y, sr, kAggressionSampleRate));
  return analyze_signal_with_precomputed_aggression(y, sr, y_22050, config);
}

// `samples` at `from` Hz, resampled to `to` Hz into `storage` unless
// already there (then the samples themselves, not a copy).
Result<std::span<const float>> at_rate(std::span<const float> samples,
                                       uint32_t from, uint32_t to,
                                       std::vector<float>& storage) {
  // Returns the input span itself, and storage stays untouched.
  if (from == to) return samples;
  KV_ASSIGN_OR_RETURN(storage, resample(samples, from, to));
  return std::span<const float>(storage);
}

// A file analysed with aggression: decoded once at its own rate, then taken
// to the analysis rate and to 22050 Hz for the aggression rank.
Result<TrackAnalysis> analyze_file_with_aggression(const LoadedSignal& loaded,
                                                   uint32_t sr,
                                                   const AnalysisConfig& config) {
  const uint32_t native = loaded.sample_rate;
  // An sr of 0 keeps the file's own rate.
  const uint32_t target = sr == 0 ? native : sr;
  std::vector<float> resampled, resampled_22050;
  KV_ASSIGN_OR_RETURN(const std::span<const float> y,
                      at_rate(loaded.samples, native, target, resampled));
  // At 22050 Hz the analysis rates aggression inline.
  if (target == kAggressionSampleRate) return analyze_signal(y, target, config);
  // Both copies are resampled from the native samples, not one from the other.
  KV_ASSIGN_OR_RETURN(const std::span<const float> y_22050,
                      at_rate(loaded.samples, native, kAggressionSampleRate,
                              resampled_22050));
  return analyze_signal_with_precomputed_aggression(y, target, y_22050, config);
}

}  // namespace

Result<TrackAnalysis> analyze_signal(std::span<const float> y, uint32_t sr,
                                     const AnalysisConfig& config) {
  return analyze_signal(y, sr, config, nullptr, nullptr);
}

Result<TrackAnalysis> analyze_signal(
    std::span<const float> y, uint32_t sr, const AnalysisConfig& config,
    FrameStream* streamed, const SignalObserver* fingerprint_signal) {
  KV_TRY(config.validate_features());
  if (sr == 0) {
    return KivoltError::invalid_parameter(
        "sr", "sample rate must be greater than zero");
  }
  if (y.empty()) {
    return KivoltError::invalid_audio("signal must contain at least one sample");
  }
  // Other rates take the two-rate path. Only at 22050 Hz do the frames carry the aggression
  // quantities.
  if (sr != kAggressionSampleRate && config.needs_aggression()) {
    return analyze_signal_with_canonical_aggression(y, sr, config);
  }
  KV_ASSIGN_OR_RETURN(const float zcr, validated_zero_crossing_rate(y));
  std::vector<float> limited;
  return analyze_signal_inner(limit_amplitude(y, limited), sr,
                              config.needs_extended(), config, zcr, streamed,
                              fingerprint_signal);
}

Result<TrackAnalysis> analyze_file_with_tap(const std::string& path,
                                            uint32_t sr,
                                            const AnalysisConfig& config,
                                            const FileTap& tap) {
  KV_TRY(config.validate_features());
  // The file decodes straight to the analysis rate, and its frames are
  // analysed while it decodes, unless the aggression rank needs it at
  // 22050 Hz as well as at another rate (or at its own, not yet known).
  const bool two_rates =
      config.needs_aggression() && sr != kAggressionSampleRate;
  std::optional<FrameStream> streamed;
  LoadObserver observe;
  // A stream needs a known rate, both for its cache and because its frames must match the signal
  // analyze_signal receives. With sr 0 or two rates, frames are analysed only after decoding.
  if (!two_rates && sr != 0) {
    streamed.emplace(analysis_cache(sr),
                     frame_content(config, config.needs_extended()));
    observe = [&streamed](std::span<const float> loaded) {
      streamed->observe(loaded);
    };
  }
  // A decode rate of 0 keeps the file's native rate, which analyze_file_with_aggression then
  // resamples twice.
  KV_ASSIGN_OR_RETURN(LoadedSignal loaded,
                      load_with_tags(path, two_rates ? 0 : sr, true, 0.0f,
                                     0.0f, config.wants(Feature::kTags),
                                     observe, tap.blocks));
  // In the two-rate path, tap.fingerprint_signal is not passed on.
  Result<TrackAnalysis> analysed =
      two_rates ? analyze_file_with_aggression(loaded, sr, config)
                : analyze_signal(loaded.samples, loaded.sample_rate, config,
                                 streamed ? &*streamed : nullptr,
                                 tap.fingerprint_signal ? &tap.fingerprint_signal
                                                        : nullptr);
  if (!analysed.ok()) return analysed;
  // The decoded callback runs only after the analysis succeeded. If it fails, its error is
  // returned in place of the record.
  if (tap.decoded) KV_TRY(tap.decoded(loaded.samples, loaded.sample_rate));
  TrackAnalysis r = std::move(analysed).value();
  // Tags are attached last, so the analysis paths never see them.
  r.tags = std::move(loaded.tags);
  return r;
}

Result<TrackAnalysis> analyze_file(const std::string& path, uint32_t sr,
                                   const AnalysisConfig& config) {
  return analyze_file_with_tap(path, sr, config, {});
}

}  // namespace kivolt
