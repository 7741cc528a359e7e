#include "analyze/augment.h"

#include "bindings/analyze/augment.h"
#include "bindings/analyze/record.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {
namespace {

// The blocker of `feature` for the cached dict; false with an exception set
// when the arguments or the dict cannot be read.
bool read_blocker(Args& args, std::optional<AugmentBlocker>& blocker) {
  DictArg cached;
  std::string feature;
  if (!args.get(cached, feature)) return false;
  const std::optional<TrackAnalysis> record = analysis_from_dict(cached.dict);
  if (!record) return false;
  blocker = kivolt::augment_blocker(*record, feature);
  return true;
}

}  // namespace

PyObject* can_augment(Args& args) {
  std::optional<AugmentBlocker> blocker;
  if (!read_blocker(args, blocker)) return nullptr;
  return to_python(!blocker.has_value());
}

PyObject* augment_blocker(Args& args) {
  std::optional<AugmentBlocker> blocker;
  if (!read_blocker(args, blocker)) return nullptr;
  if (!blocker) Py_RETURN_NONE;
  return to_python(std::string_view(blocker_text(*blocker)));
}

}  // namespace kivolt::py::wrappers
