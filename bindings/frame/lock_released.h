// LockReleased: the interpreter lock released for a scope in which the
// library runs without touching Python objects, taken back on every way
// out (exceptions included).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py {

class LockReleased {
 public:
  LockReleased() : state_(PyEval_SaveThread()) {}
  ~LockReleased() { PyEval_RestoreThread(state_); }
  LockReleased(const LockReleased&) = delete;
  LockReleased& operator=(const LockReleased&) = delete;

 private:
  PyThreadState* state_;
};

}  // namespace kivolt::py
