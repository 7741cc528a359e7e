// The call boundary: a wrapper that returns a result without converting
// every parameter of its signature would silently ignore what the caller
// passed, so the call fails with the internal-fault exception instead; so
// does a C++ exception or an InternalFault of the library. No argument of an
// exported function reaches one, so these wrappers are the probes of that
// exception class.
#include "bindings/frame/call.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/py_ref.h"
#include "tests/cpp/bindings/pending_exception.h"

namespace kivolt::py {
namespace {

const Signature& scale_signature() {
  static const Signature signature = parse_signature("scale(y, *, gain=2.0)");
  return signature;
}

PyObject* forgets_gain(Args& args) {
  double y;
  if (!args.get(y)) return nullptr;
  return PyFloat_FromDouble(y);
}

PyObject* converts_both(Args& args) {
  double y, gain;
  if (!args.get(y, gain)) return nullptr;
  return PyFloat_FromDouble(y * gain);
}

// Calls `wrapper` as scale(1.5) or, with `gain`, as scale(1.5, gain=gain).
PyRef call_scale(Wrapper wrapper, std::optional<double> gain) {
  PyRef y(PyFloat_FromDouble(1.5));
  PyRef gain_value(PyFloat_FromDouble(gain.value_or(0.0)));
  PyObject* args[] = {y.get(), gain_value.get()};
  PyRef kwnames(gain ? Py_BuildValue("(s)", "gain") : nullptr);
  return PyRef(
      call_wrapper(scale_signature(), wrapper, args, 1, kwnames.get()));
}

TEST(CallWrapper, ForgottenTrailingParameterIsAnInternalFault) {
  for (std::optional<double> gain : {std::optional<double>(), {4.0}}) {
    const PyRef result = call_scale(forgets_gain, gain);
    EXPECT_FALSE(result);
    EXPECT_EQ(take_exception(),
              "InternalFault: scale() converted 1 of its 2 parameters");
  }
}

PyObject* throws(Args& args) {
  double y, gain;
  if (!args.get(y, gain)) return nullptr;
  throw std::logic_error("index 9 beyond 4 frames");
}

PyObject* returns_internal_fault(Args& args) {
  double y, gain;
  if (!args.get(y, gain)) return nullptr;
  return raise_failure(Failure{InternalFault{"plan without frames"}});
}

TEST(CallWrapper, FaultsRaiseTheInternalFaultClass) {
  const std::pair<Wrapper, const char*> kFaults[] = {
      {throws, "index 9 beyond 4 frames"},
      {returns_internal_fault, "plan without frames"},
  };
  for (const auto& [wrapper, message] : kFaults) {
    const PyRef result = call_scale(wrapper, std::nullopt);
    EXPECT_FALSE(result);
    // One class for every fault, which `except Exception` does not catch.
    ASSERT_TRUE(PyErr_ExceptionMatches(internal_fault_class()));
    EXPECT_FALSE(PyErr_ExceptionMatches(PyExc_Exception));
    EXPECT_EQ(take_exception(), std::string("InternalFault: ") + message);
  }
  const auto* fault = reinterpret_cast<PyTypeObject*>(internal_fault_class());
  EXPECT_EQ(fault->tp_base,
            reinterpret_cast<PyTypeObject*>(PyExc_BaseException));
  // The interpreter and the frame stay usable.
  const PyRef after = call_scale(converts_both, 4.0);
  ASSERT_TRUE(after);
  EXPECT_EQ(PyFloat_AsDouble(after.get()), 6.0);
}

TEST(CallWrapper, WrapperConvertingEveryParameterReturnsItsResult) {
  const PyRef by_default = call_scale(converts_both, std::nullopt);
  ASSERT_TRUE(by_default);
  EXPECT_EQ(PyFloat_AsDouble(by_default.get()), 3.0);
  const PyRef passed = call_scale(converts_both, 4.0);
  ASSERT_TRUE(passed);
  EXPECT_EQ(PyFloat_AsDouble(passed.get()), 6.0);
}

}  // namespace
}  // namespace kivolt::py
