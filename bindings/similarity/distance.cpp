/*
 * Both comparison wrappers go through compare. It resolves the weight profile's name and calls the
 * given library metric only for a known name, otherwise raising a ValueError built by
 * unknown_profile_message.
 */
#include "similarity/distance.h"

#include "bindings/error/raise.h"
#include "bindings/frame/results.h"
#include "bindings/similarity/distance.h"

namespace kivolt::py::wrappers {
namespace {

// The metric of `profile`, or a ValueError for a name that is none.
template <typename Metric>
PyObject* compare(const std::vector<float>& a, const std::vector<float>& b,
                  const std::string& profile, Metric metric) {
  // The name is checked before the metric runs, so an unknown profile never reaches the
  // comparison.
  const std::optional<SimilarityProfile> chosen =
      similarity_profile_from_name(profile);
  if (!chosen) return raise_value_error(unknown_profile_message(profile));
  return to_python(metric(a, b, *chosen));
}

}  // namespace

PyObject* similarity(std::vector<float> a, std::vector<float> b,
                     std::string profile) {
  // The metric is qualified with kivolt:: because the unqualified name would refer to this wrapper
  // itself.
  return compare(a, b, profile, kivolt::similarity);
}

PyObject* embedding_distance(std::vector<float> a, std::vector<float> b,
                             std::string profile) {
  return compare(a, b, profile, kivolt::embedding_distance);
}

}  // namespace kivolt::py::wrappers
