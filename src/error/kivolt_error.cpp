/*
 * Implements KivoltError. Each factory fills the private constructor's two text slots and two
 * counters in the way its kind needs. message formats those slots per kind, and kind_code and
 * python_class read a constant table indexed by the enum's value. The table's rows must follow
 * ErrorKind's order, so adding or reordering a kind means changing both together.
 */
#include "error/kivolt_error.h"

#include <array>

namespace kivolt {
namespace {

// One row per kind: a short code plus the Python exception class; several kinds share the same
// code.
struct VariantInfo {
  const char* kind_code;
  PyErrorClass python_class;
};

// Indexed by ErrorKind.
constexpr std::array<VariantInfo, 12> kVariants = {{
    {"io", PyErrorClass::kOSError},
    {"unsupported_format", PyErrorClass::kNotImplementedError},
    {"decode", PyErrorClass::kOSError},
    {"invalid_audio", PyErrorClass::kValueError},
    {"invalid_audio", PyErrorClass::kValueError},
    {"invalid_audio", PyErrorClass::kValueError},
    {"compute", PyErrorClass::kRuntimeError},
    {"compute", PyErrorClass::kRuntimeError},
    {"compute", PyErrorClass::kRuntimeError},
    {"model", PyErrorClass::kValueError},
    {"compute", PyErrorClass::kRuntimeError},
    {"insufficient_data", PyErrorClass::kValueError},
}};

// The enum's underlying value is the row index; for example kFft, the seventh enumerator, reads
// row 6 and yields "compute" with RuntimeError.
const VariantInfo& info(ErrorKind kind) {
  return kVariants[static_cast<size_t>(kind)];
}

}  // namespace

KivoltError KivoltError::audio_file(std::string text) {
  return {ErrorKind::kAudioFile, std::move(text), {}};
}
KivoltError KivoltError::unsupported_format(std::string text) {
  return {ErrorKind::kUnsupportedFormat, std::move(text), {}};
}
KivoltError KivoltError::decode(std::string text) {
  return {ErrorKind::kDecode, std::move(text), {}};
}
KivoltError KivoltError::invalid_parameter(std::string param,
                                           std::string reason) {
  // The parameter name goes in the first slot, which param() returns, and the reason in the
  // second.
  return {ErrorKind::kInvalidParameter, std::move(param), std::move(reason)};
}
KivoltError KivoltError::shape_mismatch(std::string expected,
                                        std::string got) {
  // Expected and got are kept as text already formatted by the caller.
  return {ErrorKind::kShapeMismatch, std::move(expected), std::move(got)};
}
KivoltError KivoltError::invalid_audio(std::string text) {
  return {ErrorKind::kInvalidAudio, std::move(text), {}};
}
KivoltError KivoltError::fft(std::string text) {
  return {ErrorKind::kFft, std::move(text), {}};
}
KivoltError KivoltError::convergence_failed(uint64_t iterations) {
  // Only the iteration count is stored, and both text slots stay empty.
  return {ErrorKind::kConvergenceFailed, {}, {}, iterations};
}
KivoltError KivoltError::numerical(std::string text) {
  return {ErrorKind::kNumerical, std::move(text), {}};
}
KivoltError KivoltError::model_error(std::string text) {
  return {ErrorKind::kModelError, std::move(text), {}};
}
KivoltError KivoltError::no_pitch_detected() {
  return {ErrorKind::kNoPitchDetected, {}, {}};
}
KivoltError KivoltError::insufficient_data(uint64_t needed, uint64_t got) {
  // needed goes to the first counter and got to the second, the order in which message prints
  // them.
  return {ErrorKind::kInsufficientData, {}, {}, needed, got};
}

std::string KivoltError::message() const {
  switch (kind_) {
    case ErrorKind::kAudioFile:
      return "Audio file error: " + a_;
    case ErrorKind::kUnsupportedFormat:
      return "Unsupported audio format: " + a_;
    case ErrorKind::kDecode:
      return "Audio decoding error: " + a_;
    case ErrorKind::kInvalidParameter:
      return "Invalid parameter `" + a_ + "`: " + b_;
    case ErrorKind::kShapeMismatch:
      return "Shape mismatch: expected " + a_ + ", got " + b_;
    case ErrorKind::kInvalidAudio:
      return "Audio validation failed: " + a_;
    case ErrorKind::kFft:
      return "FFT error: " + a_;
    case ErrorKind::kConvergenceFailed:
      // n1_ holds the count given to convergence_failed; 500 reads "Convergence failed after 500
      // iterations".
      return "Convergence failed after " + std::to_string(n1_) + " iterations";
    case ErrorKind::kNumerical:
      return "Numerical error: " + a_;
    case ErrorKind::kModelError:
      return "Genre model error: " + a_;
    case ErrorKind::kNoPitchDetected:
      return "No pitch detected in signal";
    case ErrorKind::kInsufficientData:
      return "Insufficient data: need at least " + std::to_string(n1_) +
             " samples, got " + std::to_string(n2_);
  }
  // Every enumerator returns inside the switch; any other stored value yields an empty string.
  return {};
}

// Both accessors look the kind up in kVariants instead of switching, so the mapping lives in the
// table alone.
const char* KivoltError::kind_code() const { return info(kind_).kind_code; }

PyErrorClass KivoltError::python_class() const {
  return info(kind_).python_class;
}

}  // namespace kivolt
