// Loudness range after EBU Tech 3342: the spread of a programme's
// short-term loudness between its 10th and 95th percentiles, after an
// absolute gate at -70 LUFS and a relative gate 20 LU below the energy
// mean of what passed the first.
//
// Thread safety: a pure function.
#pragma once

#include <span>

namespace kivolt {

// The loudness range in LU of short-term loudness values (LUFS, 3 s
// windows, in time order); 0 when fewer than two values pass the gates.
double loudness_range_lu(std::span<const double> short_term_lufs);

}  // namespace kivolt
