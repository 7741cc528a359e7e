// The row form of a function that needs no wrapper of its own: bind<F> is the
// wrapper of a function F that only converts its arguments, calls F and
// converts the result back. The parameters of F are converted in order, each
// from the argument kind its C++ type names (KindOf below, then args.h); the
// result goes through `Out`, a Result<T> through convert_result, so that an
// error becomes its exception. F's parameters must stand in the order of the
// Python signature; a function that needs more than this (a check of its
// own, reordered or derived arguments, a result built from several parts)
// gets a hand-written wrapper under bindings/, bound the same way: its
// parameters are the converted values (spans and views, as a library
// function takes them) and it returns the Python result itself.
//
//   bind<kivolt::hz_to_mel>                    float hz_to_mel(float, bool)
//   bind<kivolt::fft_frequencies, as_array>    vector<float> -> ndarray
//   bind<kivolt::time_to_frames, as_list, std::vector<float>, float, uint64_t>
//                         explicit kinds: `times` is a sequence, not an array
//
// A Binding carries the number of parameters its wrapper converts, so the
// function table checks every bound row against its signature text when it
// is compiled; frame wrappers, which convert through Args themselves, are
// checked by call_wrapper on every call instead.
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/args.h"
#include "bindings/frame/call.h"
#include "bindings/frame/results.h"
#include "bindings/frame/signature.h"
#include "dsp/windows.h"
#include "util/matrix.h"

namespace kivolt::py {

struct Binding {
  // A frame wrapper (or none yet): its parameter count is known only once it
  // has run.
  constexpr Binding(Wrapper wrapper) : wrapper(wrapper) {}
  constexpr Binding(Wrapper wrapper, size_t arity)
      : wrapper(wrapper), arity(arity) {}

  Wrapper wrapper = nullptr;
  std::optional<size_t> arity;  // the parameters the wrapper converts
};

// Whether `binding` converts exactly the parameters `signature` names; true
// for a frame wrapper, which call_wrapper checks when it runs.
constexpr bool fits_signature(std::string_view signature,
                              const Binding& binding) {
  return !binding.arity || *binding.arity == count_parameters(signature);
}

// The argument kind a parameter of C++ type P is converted from: P itself,
// except for the views and names a library function takes. A span of floats
// is a float32 array; where the Python kind is a sequence of reals, the row
// names its kinds.
template <typename P>
struct KindOf {
  using type = P;
};
template <>
struct KindOf<std::span<const float>> {
  using type = FloatArray1;
};
template <>
struct KindOf<std::span<const uint64_t>> {
  using type = std::vector<uint64_t>;
};
template <>
struct KindOf<MatrixView<float>> {
  using type = FloatArray2;
};
template <>
struct KindOf<MatrixView<std::complex<float>>> {
  using type = ComplexArray2;
};
template <>
struct KindOf<std::string_view> {
  using type = std::string;
};
template <>
struct KindOf<WindowSpec> {
  using type = NamedWindow;
};
template <typename T>
struct KindOf<std::optional<T>> {
  using type = std::optional<typename KindOf<T>::type>;
};

template <typename P>
using KindFor = typename KindOf<std::remove_cvref_t<P>>::type;

template <typename F>
struct FunctionTraits;
template <typename R, typename... P>
struct FunctionTraits<R (*)(P...)> {
  using Kinds = std::tuple<KindFor<P>...>;
  static constexpr size_t kArity = sizeof...(P);
};

template <typename T>
inline constexpr bool kIsResult = false;
template <typename T>
inline constexpr bool kIsResult<Result<T>> = true;

template <auto F, auto Out, typename Kinds>
struct Bound;

template <auto F, auto Out, typename... K>
struct Bound<F, Out, std::tuple<K...>> {
  static PyObject* call(Args& args) {
    std::tuple<K...> values;
    return std::apply(
        [&](K&... v) -> PyObject* {
          if (!args.get(v...)) return nullptr;
          auto result = F(v...);
          if constexpr (std::is_same_v<decltype(result), PyObject*>) {
            return result;
          } else if constexpr (kIsResult<decltype(result)>) {
            return convert_result(std::move(result), Out);
          } else {
            return Out(result);
          }
        },
        values);
  }
};

// The kinds a row names, or else those of F's parameter types.
template <typename F, typename... Kinds>
struct ChosenKinds {
  static_assert(sizeof...(Kinds) == FunctionTraits<F>::kArity,
                "name one kind per parameter, or none");
  using type = std::tuple<Kinds...>;
};
template <typename F>
struct ChosenKinds<F> {
  using type = typename FunctionTraits<F>::Kinds;
};

template <auto F, auto Out = as_python, typename... Kinds>
inline constexpr Binding bind = Binding(
    &Bound<F, Out, typename ChosenKinds<decltype(F), Kinds...>::type>::call,
    FunctionTraits<decltype(F)>::kArity);

}  // namespace kivolt::py
