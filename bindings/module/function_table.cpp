/*
 * Builds the process-wide table of exported Python functions from the compile-time rows of
 * kFunctionRows. Each row is checked while compiling, against its wrapper and its documentation.
 * On first use build_table parses every signature, composes the docstring and fills a PyMethodDef
 * whose entry point is a per-row template instance. Those entry points find their parsed signature
 * and wrapper by row index through table() and hand the call to call_wrapper. exported_functions
 * exposes the rows as ExportedFunction records that point into the same table, which lives for the
 * rest of the process.
 */
#include "bindings/module/function_table.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "bindings/analyze/aggression_analysis.h"
#include "bindings/analyze/augment.h"
#include "bindings/analyze/batch.h"
#include "bindings/analyze/catalogue.h"
#include "bindings/analyze/pipeline.h"
#include "bindings/beat/beat_track.h"
#include "bindings/core/audio/load.h"
#include "bindings/core/audio/resample.h"
#include "bindings/core/convert.h"
#include "bindings/core/harmonic/salience.h"
#include "bindings/core/notation/notes.h"
#include "bindings/core/notation/svara.h"
#include "bindings/core/notation/weighting.h"
#include "bindings/core/pitch/piptrack.h"
#include "bindings/core/pitch/pyin.h"
#include "bindings/core/pitch/tuning.h"
#include "bindings/core/spectrum.h"
#include "bindings/effects/melody_separate.h"
#include "bindings/effects/split.h"
#include "bindings/effects/trim.h"
#include "bindings/fingerprint/fingerprint.h"
#include "bindings/frame/bind.h"
#include "bindings/module/function_docs.h"
#include "bindings/onset/onset.h"
#include "bindings/rhythm/time_signature.h"
#include "bindings/similarity/distance.h"
#include "bindings/tonal/chords.h"
#include "bindings/tonal/hpcp.h"
#include "core/audio/load.h"
#include "core/audio/resample.h"
#include "core/audio/signal_utils.h"
#include "core/audio/stream.h"
#include "core/convert.h"
#include "core/cqt/griffinlim_cqt.h"
#include "core/cqt/icqt.h"
#include "core/cqt/vqt.h"
#include "core/harmonic/f0_harmonics.h"
#include "core/harmonic/interp_harmonics.h"
#include "core/notation/fjs.h"
#include "core/notation/intervals.h"
#include "core/notation/keys.h"
#include "core/notation/notes.h"
#include "core/notation/ragas.h"
#include "core/notation/svara.h"
#include "core/notation/weighting.h"
#include "core/phase/griffinlim.h"
#include "core/phase/pcen.h"
#include "core/phase/phase_vocoder.h"
#include "core/pitch/yin.h"
#include "core/spectrum.h"
#include "beat/tempo.h"
#include "rhythm/metrogram.h"
#include "rhythm/tempo_curve.h"
#include "tonal/chords.h"
#include "tonal/dissonance.h"
#include "feature/spectral.h"
#include "filters/mel.h"
#include "onset/onset_detect.h"
#include "onset/onset_strength.h"

namespace kivolt::py {
namespace {

// One exported function: its signature text (which inspect.signature shows),
// whether it is also added to `core`, and its wrapper (a frame wrapper, a
// bound function of bind.h, or null while it has none). Its docstring text
// is its entry in docs/api. A row whose bound wrapper converts another
// number of parameters than the signature names, or whose function has no
// documentation with Parameters and Returns sections, does not compile.
struct FunctionRow {
  // consteval forces every row to be evaluated while compiling, so a throw below is not a runtime
  // exception: it makes kFunctionRows ill-formed and stops the build. The documentation is looked
  // up by the name before the first parenthesis.
  consteval FunctionRow(const char* signature, bool in_core, Binding binding)
      : signature(signature),
        in_core(in_core),
        binding(binding),
        doc(documentation_of(signature)) {
    // Checked first, so a row that fails both checks reports the wrapper mismatch.
    if (!fits_signature(signature, binding)) {
      throw "the wrapper converts another number of parameters than the "
            "signature names";
    }
    // is_documented wants a Returns section and, unless the signature names no parameters, a
    // Parameters section; feature_dependencies() therefore needs only Returns.
    if (!is_documented(signature)) {
      throw "the function has no entry in docs/api with Parameters and "
            "Returns sections";
    }
  }

  // Points at the row's raw string literal, which has static storage.
  const char* signature;
  // Read through ExportedFunction::in_core, which module.cpp uses to list the functions of the
  // core submodule.
  bool in_core;
  // Its wrapper member may be null; such a row stays in the table but is never attached to a
  // module.
  Binding binding;
  // A view into kFunctionDocs; is_documented has already rejected rows without an entry, so it is
  // never empty.
  std::string_view doc;
};

// A row's position is its index everywhere else: in the Table vectors, in kFastEntries and
// kNoArgumentEntries, and in exported_functions, whose order module.cpp reads for the core
// submodule. Signature texts follow the parse rules of signature.cpp: items after `*` are
// keyword-only, and a quoted default is a string.
constexpr FunctionRow kFunctionRows[] = {
    {R"(analyze_file(path, *, sr=22050, mode="compact", features=None, bpm_min=None, bpm_max=None, genre_model=None, vocalness_model=None))", false, wrappers::analyze_file},
    {R"(analyze_signal(y, *, sr=22050, mode="compact", features=None, bpm_min=None, bpm_max=None, genre_model=None, vocalness_model=None))", false, wrappers::analyze_signal},
    {R"(analyze_batch(paths, *, sr=22050, mode="compact", features=None, bpm_min=None, bpm_max=None, progress=None, genre_model=None, vocalness_model=None))", false, wrappers::analyze_batch},
    {R"(fingerprint_match(a, b))", false, bind<wrappers::fingerprint_match>},
    {R"(augment_analysis(cached, features=None, *, audio_path=None, bpm_min=None, bpm_max=None, genre_model=None, vocalness_model=None))", false, wrappers::augment_analysis},
    {R"(can_augment(cached, feature))", false, wrappers::can_augment},
    {R"(augment_blocker(cached, feature))", false, wrappers::augment_blocker},
    {R"(feature_dependencies())", false, wrappers::feature_dependencies},
    {R"(aggression_score(embedding, *, embedding_version=...))", false, wrappers::aggression_score},
    {R"(analyze_aggression_file(path, *, sr=22050))", false, bind<wrappers::analyze_aggression_file>},
    {R"(analyze_aggression_signal(y, *, sr=22050))", false, bind<wrappers::analyze_aggression_signal>},
    {R"(analyze_aggression_batch(paths, *, sr=22050))", false, bind<wrappers::analyze_aggression_batch>},
    {R"(beat_track(*, y=None, onset_envelope=None, sr=22050, hop_length=512, start_bpm=120.0, tightness=100.0, trim=True, bpm_min=None, bpm_max=None))", false, bind<wrappers::beat_track>},
    {R"(tempo_curve(beat_frames, *, sr=22050, hop_length=512, smooth=None))", false, bind<kivolt::tempo_curve, as_list>},
    {R"(tempo_variability(tempo_curve))", false, bind<kivolt::tempo_variability, as_python, std::vector<float>>},
    {R"(load(path, *, sr=22050, mono=True, offset=0.0, duration=0.0))", true, bind<wrappers::load>},
    {R"(to_mono(y))", true, bind<kivolt::to_mono, as_array>},
    {R"(resample(y, *, orig_sr, target_sr))", true, bind<wrappers::resample>},
    {R"(get_duration(path))", true, bind<kivolt::get_duration>},
    {R"(get_samplerate(path))", true, bind<kivolt::get_samplerate>},
    {R"(autocorrelate(y, *, max_size=None))", true, bind<kivolt::autocorrelate, as_array>},
    {R"(lpc(y, *, order))", true, bind<kivolt::lpc, as_array>},
    {R"(zero_crossings(y, *, threshold=0.0))", true, bind<kivolt::zero_crossings, as_bool_array>},
    {R"(tone(frequency, *, sr=22050, length=22050))", true, bind<kivolt::tone, as_array>},
    {R"(chirp(*, fmin, fmax, sr=22050, length=22050))", true, bind<kivolt::chirp, as_array>},
    {R"(clicks(*, times, sr=22050, length=22050, click_freq=1000.0, click_duration=0.1))", true, bind<kivolt::clicks, as_array, std::vector<float>, uint32_t, uint64_t, float, float>},
    {R"(mu_compress(x, *, mu=255.0))", true, bind<kivolt::mu_compress, as_array>},
    {R"(mu_expand(y, *, mu=255.0))", true, bind<kivolt::mu_expand, as_array>},
    {R"(stream_with_resample(path, *, block_length=64, frame_length=2048, hop_length=512, target_sr=22050, mono=True))", true, bind<kivolt::stream_with_resample, as_array_list>},
    {R"(hz_to_mel(freq, *, htk=False))", true, bind<kivolt::hz_to_mel>},
    {R"(mel_to_hz(mel, *, htk=False))", true, bind<kivolt::mel_to_hz>},
    {R"(hz_to_midi(freq, *, a4=None))", true, bind<wrappers::hz_to_midi>},
    {R"(midi_to_hz(midi, *, a4=None))", true, bind<wrappers::midi_to_hz>},
    {R"(note_to_hz(note, *, a4=None))", true, bind<wrappers::note_to_hz>},
    {R"(note_to_midi(note))", true, bind<kivolt::note_to_midi>},
    {R"(midi_to_note(midi))", true, bind<kivolt::midi_to_note>},
    {R"(hz_to_note(freq, *, a4=None))", true, bind<wrappers::hz_to_note>},
    {R"(hz_to_octs(freq, *, tuning=0.0, bins_per_octave=12, a4=None))", true, bind<wrappers::hz_to_octs>},
    {R"(octs_to_hz(octs, *, tuning=0.0, bins_per_octave=12, a4=None))", true, bind<wrappers::octs_to_hz>},
    {R"(A4_to_tuning(a4, *, bins_per_octave=12))", true, bind<kivolt::a4_to_tuning>},
    {R"(tuning_to_A4(tuning, *, bins_per_octave=12))", true, bind<kivolt::tuning_to_a4>},
    {R"(hz_to_svara_h(freq, *, sa=261.63, abbr=True))", true, bind<wrappers::hz_to_svara<SvaraStyle::kHindustani>>},
    {R"(hz_to_svara_c(freq, *, sa=261.63, abbr=True))", true, bind<wrappers::hz_to_svara<SvaraStyle::kCarnatic>>},
    {R"(midi_to_svara_h(midi, *, sa=60.0, abbr=True))", true, bind<wrappers::midi_to_svara<SvaraStyle::kHindustani>>},
    {R"(midi_to_svara_c(midi, *, sa=60.0, abbr=True))", true, bind<wrappers::midi_to_svara<SvaraStyle::kCarnatic>>},
    {R"(note_to_svara_h(note, *, sa="C4", abbr=True))", true, bind<wrappers::note_to_svara<SvaraStyle::kHindustani>>},
    {R"(note_to_svara_c(note, *, sa="C4", abbr=True))", true, bind<wrappers::note_to_svara<SvaraStyle::kCarnatic>>},
    {R"(hz_to_fjs(freq, *, ref_freq=261.63))", true, bind<kivolt::hz_to_fjs>},
    {R"(fft_frequencies(*, sr=22050.0, n_fft=2048))", true, bind<kivolt::fft_frequencies, as_array>},
    {R"(mel_frequencies(*, n_mels=128, fmin=0.0, fmax=11025.0, htk=False))", true, bind<kivolt::mel_frequencies, as_array>},
    {R"(cqt_frequencies(n_bins, *, fmin=32.7032, bins_per_octave=12))", true, bind<kivolt::cqt_frequencies, as_array>},
    {R"(tempo_frequencies(n_bins, *, hop_length=512, sr=22050.0))", true, bind<kivolt::tempo_frequencies, as_array>},
    {R"(fourier_tempo_frequencies(*, sr=22050.0, win_length=384, hop_length=512))", true, bind<kivolt::fourier_tempo_frequencies, as_array>},
    {R"(frames_to_samples(frames, *, hop_length=512))", true, bind<kivolt::frames_to_samples, as_list>},
    {R"(frames_to_time(frames, *, sr=22050.0, hop_length=512))", true, bind<kivolt::frames_to_time, as_list>},
    {R"(samples_to_frames(samples, *, hop_length=512))", true, bind<kivolt::samples_to_frames, as_list>},
    {R"(samples_to_time(samples, *, sr=22050.0))", true, bind<kivolt::samples_to_time, as_list>},
    {R"(time_to_frames(times, *, sr=22050.0, hop_length=512))", true, bind<kivolt::time_to_frames, as_list, std::vector<float>, float, uint64_t>},
    {R"(time_to_samples(times, *, sr=22050.0))", true, bind<kivolt::time_to_samples, as_list, std::vector<float>, float>},
    {R"(blocks_to_frames(blocks, *, block_length, hop_length=512))", true, bind<kivolt::blocks_to_frames, as_list>},
    {R"(blocks_to_samples(blocks, *, block_length))", true, bind<kivolt::blocks_to_samples, as_list>},
    {R"(blocks_to_time(blocks, *, block_length, sr=22050.0))", true, bind<kivolt::blocks_to_time, as_list>},
    {R"(A_weighting(frequencies))", true, bind<wrappers::weighting<Weighting::kA>>},
    {R"(B_weighting(frequencies))", true, bind<wrappers::weighting<Weighting::kB>>},
    {R"(C_weighting(frequencies))", true, bind<wrappers::weighting<Weighting::kC>>},
    {R"(D_weighting(frequencies))", true, bind<wrappers::weighting<Weighting::kD>>},
    {R"(Z_weighting(frequencies))", true, bind<wrappers::weighting<Weighting::kZ>>},
    {R"(frequency_weighting(frequencies, *, kind="A"))", true, bind<kivolt::frequency_weighting, as_array>},
    {R"(multi_frequency_weighting(frequencies, kinds))", true, bind<kivolt::multi_frequency_weighting, as_array>},
    {R"(key_to_notes(key))", true, bind<kivolt::key_to_notes, as_list>},
    {R"(key_to_degrees(key))", true, bind<kivolt::key_to_degrees, as_list>},
    {R"(mela_to_degrees(mela))", true, bind<kivolt::mela_to_degrees, as_list>},
    {R"(mela_to_svara(mela))", true, bind<kivolt::mela_to_svara, as_list>},
    {R"(thaat_to_degrees(thaat))", true, bind<kivolt::thaat_to_degrees, as_list>},
    {R"(list_mela())", true, bind<kivolt::list_mela, as_list>},
    {R"(list_thaat())", true, bind<kivolt::list_thaat, as_list>},
    {R"(fifths_to_note(fifths))", true, bind<kivolt::fifths_to_note>},
    {R"(interval_to_fjs(interval))", true, bind<kivolt::interval_to_fjs>},
    {R"(interval_frequencies(n_bins, *, fmin=32.7, intervals, bins_per_octave=12))", true, bind<kivolt::interval_frequencies, as_array, uint64_t, float, std::vector<float>, uint64_t>},
    {R"(pythagorean_intervals(*, bins_per_octave=12))", true, bind<kivolt::pythagorean_intervals, as_array>},
    {R"(plimit_intervals(*, p=5, bins_per_octave=12))", true, bind<kivolt::plimit_intervals, as_array>},
    {R"(samples_like(n_frames, *, hop_length=512))", true, bind<kivolt::samples_like, as_array>},
    {R"(times_like(n_frames, *, sr=22050.0, hop_length=512))", true, bind<kivolt::times_like, as_array>},
    {R"(stft(y, *, n_fft=2048, hop_length=None, win_length=None, window="hann", center=True, pad_mode="constant"))", true, bind<wrappers::stft>},
    {R"(istft(stft_matrix, *, hop_length=None, win_length=None, window="hann", center=True, length=None))", true, bind<wrappers::istft>},
    {R"(power_to_db(s, *, ref_power=1.0, amin=1e-10, top_db=80.0))", true, bind<wrappers::power_to_db>},
    {R"(amplitude_to_db(s, *, ref_amplitude=1.0, amin=1e-5, top_db=80.0))", true, bind<kivolt::amplitude_to_db, as_array>},
    {R"(db_to_power(s_db, *, ref_power=1.0))", true, bind<kivolt::db_to_power, as_array>},
    {R"(db_to_amplitude(s_db, *, ref_amplitude=1.0))", true, bind<kivolt::db_to_amplitude, as_array>},
    {R"(magphase(d, *, power=1.0))", true, bind<wrappers::magphase>},
    {R"(phase_vocoder(d, *, rate, hop_length=None))", true, bind<kivolt::phase_vocoder, as_array>},
    {R"(pcen(s, *, sr=22050.0, hop_length=512, gain=0.98, bias=2.0, power=0.5, time_constant=0.06, eps=1e-6))", true, bind<kivolt::pcen, as_array>},
    {R"(perceptual_weighting(s, frequencies, *, kind="A"))", true, bind<kivolt::perceptual_weighting, as_array>},
    {R"(griffinlim(s_mag, *, n_iter=32, hop_length=None, win_length=None, window="hann"))", true, bind<kivolt::griffinlim, as_array>},
    {R"(cqt(y, *, sr=22050, hop_length=512, fmin=None, n_bins=84, bins_per_octave=12, filter_scale=1.0))", true, bind<kivolt::cqt, as_array>},
    {R"(vqt(y, *, sr=22050, hop_length=512, fmin=None, n_bins=84, bins_per_octave=12, filter_scale=1.0, gamma=0.0))", true, bind<kivolt::vqt, as_array>},
    {R"(hybrid_cqt(y, *, sr=22050, hop_length=512, fmin=None, n_bins=84, bins_per_octave=12, filter_scale=1.0))", true, bind<kivolt::cqt, as_array>},
    {R"(pseudo_cqt(y, *, sr=22050, hop_length=512, fmin=None, n_bins=84, bins_per_octave=12, filter_scale=1.0))", true, bind<kivolt::pseudo_cqt, as_array>},
    {R"(icqt(cq, *, sr=22050, hop_length=512, fmin=None, bins_per_octave=12, filter_scale=1.0))", true, bind<kivolt::icqt, as_array>},
    {R"(griffinlim_cqt(cq_mag, *, sr=22050, hop_length=512, fmin=None, bins_per_octave=12, n_iter=32))", true, bind<kivolt::griffinlim_cqt, as_array>},
    {R"(yin(y, *, fmin, fmax, sr=22050, frame_length=2048, hop_length=None, trough_threshold=0.1))", true, bind<kivolt::yin, as_array>},
    {R"(pyin(y, *, fmin, fmax, sr=22050, frame_length=2048, hop_length=None))", true, bind<wrappers::pyin>},
    {R"(estimate_tuning(*, y=None, sr=22050, n_fft=None, resolution=None, bins_per_octave=None))", true, bind<wrappers::estimate_tuning>},
    {R"(pitch_tuning(pitches, *, resolution=None, bins_per_octave=None))", true, bind<wrappers::pitch_tuning>},
    {R"(piptrack(y, *, sr=22050, n_fft=2048, hop_length=None))", true, bind<wrappers::piptrack>},
    {R"(salience(s, freqs, *, harmonics, weights=None, fill_value=0.0))", true, bind<wrappers::salience, as_python, FloatArray2, FloatArray1, std::vector<float>, std::optional<std::vector<float>>, float>},
    {R"(interp_harmonics(s, freqs, *, harmonics, fill_value=0.0))", true, bind<kivolt::interp_harmonics, as_array, FloatArray2, FloatArray1, std::vector<float>, float>},
    {R"(f0_harmonics(s, freqs, f0, *, harmonics, fill_value=0.0))", true, bind<kivolt::f0_harmonics, as_array, FloatArray2, FloatArray1, FloatArray1, std::vector<float>, float>},
    {R"(trim(y, *, top_db=60.0, frame_length=2048, hop_length=512))", false, bind<wrappers::trim>},
    {R"(split(y, *, top_db=60.0, frame_length=2048, hop_length=512))", false, bind<wrappers::split>},
    {R"(split_with_constraints(y, *, sr=22050, top_db=60.0, frame_length=2048, hop_length=512, min_silence_duration=None, min_signal_duration=None))", false, bind<wrappers::split_with_constraints>},
    {R"(melody_separate(y, *, sr=22050, fmin=65.0, fmax=2100.0, n_harmonics=10, n_fft=2048, hop_length=512))", false, bind<wrappers::melody_separate>},
    {R"(melspectrogram(*, y=None, S=None, sr=22050.0, n_fft=2048, hop_length=512, n_mels=128, fmin=0.0, fmax=0.0, power=2.0))", false, bind<kivolt::melspectrogram, as_array>},
    {R"(mfcc(*, y=None, S=None, sr=22050.0, n_mfcc=20, n_fft=2048, hop_length=512, n_mels=128, fmin=0.0, fmax=0.0))", false, bind<kivolt::mfcc, as_array>},
    {R"(chroma_stft(*, y=None, S=None, sr=22050.0, n_fft=2048, hop_length=512, n_chroma=12, tuning=0.0))", false, bind<kivolt::chroma_stft, as_array>},
    {R"(spectral_centroid(*, y=None, S=None, sr=22050.0, n_fft=2048, hop_length=512))", false, bind<kivolt::spectral_centroid, as_array>},
    {R"(rms(*, y=None, S=None, frame_length=2048, hop_length=512))", false, bind<kivolt::rms, as_array>},
    {R"(metrogram(*, y=None, onset_envelope=None, sr=22050, hop_length=512, win_length=384))", false, bind<kivolt::metrogram, as_array>},
    {R"(detect_time_signature(metrogram))", false, bind<wrappers::detect_time_signature>},
    {R"(tempo(*, y=None, onset_envelope=None, sr=22050, hop_length=512, start_bpm=120.0, max_tempo=320.0))", false, bind<kivolt::tempo>},
    {R"(mel(*, sr=22050.0, n_fft=2048, n_mels=128, fmin=0.0, fmax=0.0, htk=False, norm="slaney"))", false, bind<kivolt::mel, as_array>},
    {R"(onset_detect(*, y=None, onset_envelope=None, sr=22050, hop_length=512, backtrack=False, delta=0.07, wait=0))", false, bind<kivolt::onset_detect, as_list>},
    {R"(onset_strength(y, *, sr=22050, hop_length=512))", false, bind<kivolt::onset_strength, as_array>},
    {R"(onset_strength_method(y, *, sr=22050, hop_length=512, method="spectral_flux"))", false, bind<wrappers::onset_strength_method>},
    {R"(similarity(a, b, *, profile="default"))", false, bind<wrappers::similarity>},
    {R"(embedding_distance(a, b, *, profile="default"))", false, bind<wrappers::embedding_distance>},
    {R"(hpcp(power_spec, freqs, *, n_harmonics=4, min_freq=40.0, max_freq=5000.0, peak_threshold=0.0, max_peaks=50))", false, bind<wrappers::hpcp>},
    {R"(chords_from_beats(hpcp, beats))", false, bind<kivolt::chords_from_beats, as_list>},
    {R"(chords_from_frames(hpcp, *, segment_frames=10))", false, bind<kivolt::chords_from_frames, as_list>},
    {R"(chord_descriptors(chords, duration_sec))", false, bind<wrappers::chord_descriptors>},
    {R"(dissonance(power_spec, freqs, *, peak_threshold=0.0, max_peaks=50))", false, bind<kivolt::dissonance>},
    {R"(dissonance_from_peaks(peaks_freq, peaks_mag))", false, bind<kivolt::dissonance_from_peak_lists, as_python, std::vector<float>, std::vector<float>>},
};
// Sets how many entry instances make_fast_entries and make_no_argument_entries create.
constexpr size_t kFunctionCount = std::size(kFunctionRows);

// Parallel vectors indexed by row. Each definition keeps raw pointers into a signature's
// function_name and into a docstring, and each function points at a definition, so none of these
// vectors may grow once build_table has filled it.
struct Table {
  std::vector<Signature> signatures;
  std::vector<std::string> docstrings;
  // One per row, including rows without a wrapper, so indexes stay aligned with kFunctionRows.
  std::vector<PyMethodDef> definitions;
  std::vector<ExportedFunction> functions;
};

// Declared ahead so the entry templates below can reach the table.
const Table& table();

template <size_t I>
PyObject* fast_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames) {
  // A call can only arrive through a definition this table built, so table() is already
  // initialised here.
  return call_wrapper(table().signatures[I], kFunctionRows[I].binding.wrapper,
                      args, nargs, kwnames);
}

// The METH_NOARGS form, for rows whose signature names no parameters; it passes an empty argument
// vector so the same call_wrapper path handles them.
template <size_t I>
PyObject* no_argument_entry(PyObject*, PyObject*) {
  return call_wrapper(table().signatures[I], kFunctionRows[I].binding.wrapper,
                      nullptr, 0, nullptr);
}

using FastEntry = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t,
                                PyObject*);

// Expands 0..N-1 into an array whose element i is &fast_entry<i>; e.g. kFastEntries[3] serves row
// 3, fingerprint_match.
template <size_t... I>
constexpr auto make_fast_entries(std::index_sequence<I...>) {
  return std::array<FastEntry, sizeof...(I)>{
      &fast_entry<I>...};
}

// The same expansion for the no-argument form; both arrays hold an instance for every row,
// whichever form the row ends up using.
template <size_t... I>
constexpr auto make_no_argument_entries(std::index_sequence<I...>) {
  return std::array<PyCFunction, sizeof...(I)>{&no_argument_entry<I>...};
}

// Built at compile time, so choosing an entry in build_table is a plain array lookup.
constexpr auto kFastEntries =
    make_fast_entries(std::make_index_sequence<kFunctionCount>());
constexpr auto kNoArgumentEntries =
    make_no_argument_entries(std::make_index_sequence<kFunctionCount>());

// "signature\n--\n\n" followed by the docstring text: CPython derives
// __text_signature__ from the header and __doc__ from the text.
std::string docstring(const FunctionRow& row) {
  // This yields the signature line, a `--` line, an empty line, and then the reference text.
  return std::string(row.signature) + "\n--\n\n" + std::string(row.doc);
}

// Fills the four vectors row by row; it is called once, by table().
Table build_table() {
  Table t;
  // Reserving the full size before any emplace keeps elements from being relocated. A relocation
  // would move short strings held inline and leave ml_name and ml_doc pointing at freed storage.
  t.signatures.reserve(kFunctionCount);
  t.docstrings.reserve(kFunctionCount);
  t.definitions.reserve(kFunctionCount);
  for (size_t i = 0; i < kFunctionCount; ++i) {
    const FunctionRow& row = kFunctionRows[i];
    // The reference comes from emplace_back itself, so it names the element stored in the vector
    // rather than a temporary.
    const Signature& sig =
        t.signatures.emplace_back(parse_signature(row.signature));
    // Kept in the table because ml_doc needs a C string that outlives the module objects.
    const std::string& doc = t.docstrings.emplace_back(docstring(row));
    PyMethodDef def{};
    // Both pointers stay valid because the table is never modified after it is built.
    def.ml_name = sig.function_name.c_str();
    def.ml_doc = doc.c_str();
    // A signature with an empty parameter list, such as list_mela(), gets METH_NOARGS. Every other
    // row takes positional and keyword arguments through the fastcall convention.
    if (sig.parameters.empty()) {
      def.ml_meth = kNoArgumentEntries[i];
      def.ml_flags = METH_NOARGS;
    } else {
      // PyMethodDef stores every entry as PyCFunction. Going through a generic function pointer
      // type avoids a direct cast between incompatible function types, and CPython calls the entry
      // with the fastcall signature because of the flags set next.
      def.ml_meth = reinterpret_cast<PyCFunction>(
          reinterpret_cast<void (*)()>(kFastEntries[i]));
      // With METH_KEYWORDS alongside METH_FASTCALL, CPython passes keyword names as a tuple in
      // kwnames, with their values after the nargs positional ones in args.
      def.ml_flags = METH_FASTCALL | METH_KEYWORDS;
    }
    t.definitions.push_back(def);
  }
  // A second pass, so the addresses of definitions are taken only once that vector is complete.
  for (size_t i = 0; i < kFunctionCount; ++i) {
    // The name is a view into the parsed signature. A row whose wrapper is null gets no
    // definition, which add_function in module.cpp treats as a function to leave out.
    t.functions.push_back(
        {t.signatures[i].function_name, kFunctionRows[i].in_core,
         kFunctionRows[i].binding.wrapper ? &t.definitions[i] : nullptr});
  }
  // Returning moves the vectors, which keeps their heap buffers and so every pointer set above.
  return t;
}

// Built without touching the interpreter, so the first-use guard cannot
// interleave with the interpreter lock.
const Table& table() {
  // A function-local static is initialised once, and concurrent first callers wait for it.
  static const Table t = build_table();
  return t;
}

}  // namespace

std::span<const ExportedFunction> exported_functions() {
  // The span refers to the static table, so it stays valid for the rest of the process.
  return table().functions;
}

}  // namespace kivolt::py
