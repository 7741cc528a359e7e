// KivoltError: the library's one error type, and Result<T>, the value-or-error
// return of every fallible library operation.
//
// Library code never throws and never touches Python objects. It returns a
// Result holding either its value, one KivoltError (an error the caller is
// meant to see: bad arguments, unreadable files, ...), or an InternalFault
// (a violated invariant such as a division by zero that the wrapper turns into
// the internal-fault exception).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace kivolt {

// The twelve variants, in their fixed order.
enum class ErrorKind : uint8_t {
  kAudioFile,
  kUnsupportedFormat,
  kDecode,
  kInvalidParameter,
  kShapeMismatch,
  kInvalidAudio,
  kFft,
  kConvergenceFailed,
  kNumerical,
  kModelError,
  kNoPitchDetected,
  kInsufficientData,
};

// The Python exception class an error maps to (CPython built-ins only).
enum class PyErrorClass : uint8_t {
  kOSError,
  kNotImplementedError,
  kValueError,
  kRuntimeError,
};

class [[nodiscard]] KivoltError {
 public:
  static KivoltError audio_file(std::string text);
  static KivoltError unsupported_format(std::string text);
  static KivoltError decode(std::string text);
  static KivoltError invalid_parameter(std::string param, std::string reason);
  static KivoltError shape_mismatch(std::string expected, std::string got);
  static KivoltError invalid_audio(std::string text);
  static KivoltError fft(std::string text);
  static KivoltError convergence_failed(uint64_t iterations);
  static KivoltError numerical(std::string text);
  static KivoltError model_error(std::string text);
  static KivoltError no_pitch_detected();
  static KivoltError insufficient_data(uint64_t needed, uint64_t got);

  ErrorKind kind() const { return kind_; }
  // The error's text, e.g. "Invalid parameter `window`: unknown window ...".
  std::string message() const;
  // Short classification stored under `error_kind` by the batch entries.
  const char* kind_code() const;
  PyErrorClass python_class() const;

  // The offending parameter's name (InvalidParameter only).
  const std::string& param() const { return a_; }

 private:
  KivoltError(ErrorKind kind, std::string a, std::string b, uint64_t n1 = 0,
              uint64_t n2 = 0)
      : kind_(kind), a_(std::move(a)), b_(std::move(b)), n1_(n1), n2_(n2) {}

  ErrorKind kind_;
  std::string a_;  // text, param or expected
  std::string b_;  // reason or got
  uint64_t n1_;    // iterations or needed
  uint64_t n2_;    // got
};

// A failure of the library's own logic (never of the caller's input) that must
// reach Python as the internal-fault exception rather than as a KivoltError.
struct InternalFault {
  std::string message;
};

// Either kind of failure; converts into a Result of any value type so that a
// failure is passed on with a plain `return`.
struct Failure {
  std::variant<KivoltError, InternalFault> v;
};

// Holds a T or a Failure.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(KivoltError error) : v_(Failure{std::move(error)}) {}
  Result(InternalFault fault) : v_(Failure{std::move(fault)}) {}
  Result(Failure failure) : v_(std::move(failure)) {}

  bool ok() const { return v_.index() == 0; }
  bool is_error() const { return !ok() && failure_ref().v.index() == 0; }
  bool is_fault() const { return !ok() && failure_ref().v.index() == 1; }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const KivoltError& error() const { return std::get<0>(failure_ref().v); }
  const InternalFault& fault() const { return std::get<1>(failure_ref().v); }
  Failure failure() && { return std::get<1>(std::move(v_)); }

 private:
  const Failure& failure_ref() const { return std::get<1>(v_); }
  std::variant<T, Failure> v_;
};

// The result of an operation that yields nothing on success.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace kivolt

#define KV_CONCAT_INNER(a, b) a##b
#define KV_CONCAT(a, b) KV_CONCAT_INNER(a, b)

// Evaluates `expr` (a Result) and returns its failure from the enclosing
// function, which must itself return a Result.
#define KV_TRY(expr)                                                 \
  do {                                                               \
    auto kv_try_result = (expr);                                     \
    if (!kv_try_result.ok()) return std::move(kv_try_result).failure(); \
  } while (0)

// Like KV_TRY, and on success moves the value into `lhs` (a declaration or
// an lvalue).
#define KV_ASSIGN_OR_RETURN(lhs, expr) \
  KV_ASSIGN_OR_RETURN_IMPL(KV_CONCAT(kv_result_, __LINE__), lhs, expr)
#define KV_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr)         \
  auto tmp = (expr);                                     \
  if (!tmp.ok()) return std::move(tmp).failure();        \
  lhs = std::move(tmp).value()
