// The key as text ("F# minor"), its confidence and its Camelot code.
#include "analyze/record_descriptors.h"
#include "analyze/stage.h"

namespace kivolt {

Status key_text_stage(StageContext& c) {
  if (c.key_estimate) store_key_text(*c.key_estimate, c.record);
  return ok_status();
}

}  // namespace kivolt
