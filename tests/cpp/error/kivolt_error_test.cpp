/*
 * Tests KivoltError's message text, kind code and Python class for each factory. It also tests
 * that KV_ASSIGN_OR_RETURN passes a Result's value, error or internal fault out of a chain of
 * calls. halve and quarter form a two-step chain, so an error in either step can be seen reaching
 * the outer caller.
 */
#include "error/kivolt_error.h"

#include <gtest/gtest.h>

namespace kivolt {
namespace {

// One row per factory: the full rendered message plus the code and class it maps to. Several
// factories share one code, such as invalid_parameter, shape_mismatch and invalid_audio all
// mapping to invalid_audio.
struct ErrorCase {
  KivoltError error;
  const char* message;
  const char* kind_code;
  PyErrorClass python_class;
};

TEST(KivoltError, MessagesKindCodesAndClasses) {
  const ErrorCase kCases[] = {
      {KivoltError::audio_file("x.wav: missing"),
       "Audio file error: x.wav: missing", "io", PyErrorClass::kOSError},
      {KivoltError::unsupported_format("opus"),
       "Unsupported audio format: opus", "unsupported_format",
       PyErrorClass::kNotImplementedError},
      {KivoltError::decode("bad packet"), "Audio decoding error: bad packet",
       "decode", PyErrorClass::kOSError},
      {KivoltError::invalid_parameter("pad_mode",
                                      "unsupported pad mode: 'wrap'"),
       "Invalid parameter `pad_mode`: unsupported pad mode: 'wrap'",
       "invalid_audio", PyErrorClass::kValueError},
      {KivoltError::shape_mismatch("2048", "1024"),
       "Shape mismatch: expected 2048, got 1024", "invalid_audio",
       PyErrorClass::kValueError},
      {KivoltError::invalid_audio("audio buffer is empty"),
       "Audio validation failed: audio buffer is empty", "invalid_audio",
       PyErrorClass::kValueError},
      {KivoltError::fft("Imaginary part of first value was non-zero."),
       "FFT error: Imaginary part of first value was non-zero.", "compute",
       PyErrorClass::kRuntimeError},
      {KivoltError::convergence_failed(30),
       "Convergence failed after 30 iterations", "compute",
       PyErrorClass::kRuntimeError},
      {KivoltError::numerical("overflow"), "Numerical error: overflow",
       "compute", PyErrorClass::kRuntimeError},
      {KivoltError::model_error("missing labels"),
       "Genre model error: missing labels", "model",
       PyErrorClass::kValueError},
      {KivoltError::no_pitch_detected(), "No pitch detected in signal",
       "compute", PyErrorClass::kRuntimeError},
      {KivoltError::insufficient_data(512, 511),
       "Insufficient data: need at least 512 samples, got 511",
       "insufficient_data", PyErrorClass::kValueError},
  };
  for (const ErrorCase& c : kCases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_STREQ(c.error.kind_code(), c.kind_code) << c.message;
    EXPECT_EQ(c.error.python_class(), c.python_class) << c.message;
  }
}

Result<int> halve(int v) {
  // The odd check runs first, and zero is even, so 0 reaches the fault branch while 3 becomes a
  // parameter error.
  if (v % 2 != 0) return KivoltError::invalid_parameter("v", "must be even");
  if (v == 0) return InternalFault{"zero"};
  return v / 2;
}

Result<int> quarter(int v) {
  // quarter(8) gives 4 then 2. In quarter(6), halve(6) gives 3, which the second call rejects,
  // returning its error. In quarter(0), the first call's fault returns at once.
  KV_ASSIGN_OR_RETURN(int half, halve(v));
  KV_ASSIGN_OR_RETURN(int quarter, halve(half));
  return quarter;
}

TEST(Result, PassesValuesAndFailuresOn) {
  EXPECT_EQ(quarter(8).value(), 2);
  const Result<int> error = quarter(6);
  ASSERT_TRUE(error.is_error());
  EXPECT_EQ(error.error().param(), "v");
  const Result<int> fault = quarter(0);
  // A fault is a separate state from an error: is_fault holds and its message is read from
  // fault(), not error().
  ASSERT_TRUE(fault.is_fault());
  EXPECT_EQ(fault.fault().message, "zero");
}

}  // namespace
}  // namespace kivolt
