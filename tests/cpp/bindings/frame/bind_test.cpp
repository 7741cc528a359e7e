// Bound rows: a function's parameters are converted by their C++ types in
// signature order, its result (or its error) is converted back, and a row
// whose function takes another number of parameters than its signature
// names is refused when the table is compiled.
#include "bindings/frame/bind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/frame/py_ref.h"
#include "tests/cpp/bindings/pending_exception.h"

namespace kivolt::py {
namespace {

float scaled(float y, float gain) { return y * gain; }

Result<std::vector<float>> halves(std::span<const float> y) {
  if (y.empty()) return KivoltError::invalid_audio("empty");
  std::vector<float> out(y.begin(), y.end());
  for (float& v : out) v /= 2.0f;
  return out;
}

PyObject* frame_wrapper(Args& args) {
  float y;
  if (!args.get(y)) return nullptr;
  return to_python(y);
}

static_assert(count_parameters("f()") == 0);
static_assert(count_parameters("f(*, a)") == 1);
static_assert(count_parameters(R"(f(a, *, b="x, y", c=None))") == 3);

static_assert(fits_signature("scale(y, *, gain=2.0)", bind<scaled>));
// A signature that names one parameter less or more: such a row does not
// compile.
static_assert(!fits_signature("scale(y)", bind<scaled>));
static_assert(!fits_signature("scale(y, *, gain=2.0, bias=0.0)", bind<scaled>));
// Kinds named by the row count as the function's parameters.
static_assert(fits_signature("halves(y)",
                             bind<halves, as_array, std::vector<float>>));
// A frame wrapper's count is known only when it runs (see call_test.cpp).
static_assert(fits_signature("f(a, b)", frame_wrapper));

// Runs `code` in __main__ and returns the value of `name` it defines.
PyRef evaluate(const char* code, const char* name) {
  PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
  PyRef result(PyRun_String(code, Py_file_input, globals, globals));
  if (!result) return PyRef();
  return PyRef::borrow(PyDict_GetItemString(globals, name));
}

// Calls the bound wrapper with the positional arguments of the tuple that
// `tuple_code` evaluates to; the result's repr, or the exception.
std::string call(const char* signature_text, const Binding& binding,
                 const char* tuple_code) {
  const Signature signature = parse_signature(signature_text);
  const std::string code = std::string("args = ") + tuple_code;
  const PyRef args = evaluate(code.c_str(), "args");
  if (!args) return take_exception();
  PyRef result(call_wrapper(signature, binding.wrapper,
                            &PyTuple_GET_ITEM(args.get(), 0),
                            PyTuple_GET_SIZE(args.get()), nullptr));
  if (!result) return take_exception();
  PyRef repr(PyObject_Repr(result.get()));
  return PyUnicode_AsUTF8(repr.get());
}

TEST(Bind, ConvertsCallsAndConvertsBack) {
  EXPECT_EQ(call("scale(y, gain=2.0)", bind<scaled>, "(1.5,)"), "3.0");
  EXPECT_EQ(call("scale(y, gain=2.0)", bind<scaled>, "(1.5, 3)"), "4.5");
  EXPECT_EQ(call("scale(y, gain=2.0)", bind<scaled>, "(1.5, 'x')"),
            "TypeError: argument 'gain': 'str' object is not an instance of "
            "'float'");
}

TEST(Bind, SpanOfFloatsIsAFloat32ArrayUnlessTheRowNamesItsKind) {
  const char* array = "(__import__('numpy').array([1, 3], 'float32'),)";
  EXPECT_EQ(call("halves(y)", bind<halves, as_array>, array),
            "array([0.5, 1.5], dtype=float32)");
  EXPECT_EQ(call("halves(y)", bind<halves, as_array>, "([1.0, 3.0],)"),
            "TypeError: argument 'y': 'list' object is not an instance of "
            "'ndarray'");
  EXPECT_EQ(call("halves(y)", bind<halves, as_list, std::vector<float>>,
                 "([1.0, 3.0],)"),
            "[0.5, 1.5]");
}

TEST(Bind, LibraryErrorBecomesItsException) {
  EXPECT_EQ(call("halves(y)", bind<halves, as_list, std::vector<float>>,
                 "([],)"),
            "ValueError: Audio validation failed: empty");
}

}  // namespace
}  // namespace kivolt::py
