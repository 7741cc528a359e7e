#include "core/audio/load.h"

#include "bindings/core/audio/audio.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* load(Args& args) {
  std::string path;
  uint32_t sr;
  bool mono;
  float offset, duration;
  if (!args.get(path, sr, mono, offset, duration)) return nullptr;
  return convert_result(kivolt::load(path, sr, mono, offset, duration),
                        [](const LoadedSignal& loaded) -> PyObject* {
                          PyRef samples(new_array(
                              std::span<const float>(loaded.samples)));
                          if (!samples) return nullptr;
                          return Py_BuildValue("(OI)", samples.get(),
                                               loaded.sample_rate);
                        });
}

PyObject* get_duration(Args& args) {
  std::string path;
  if (!args.get(path)) return nullptr;
  return convert_result(kivolt::get_duration(path),
                        [](float seconds) { return to_python(seconds); });
}

PyObject* get_samplerate(Args& args) {
  std::string path;
  if (!args.get(path)) return nullptr;
  return convert_result(kivolt::get_samplerate(path),
                        [](uint32_t rate) { return to_python(rate); });
}

}  // namespace kivolt::py::wrappers
