// The scales of Indian classical music: the 72 melakartas of Carnatic music,
// numbered 1 to 72 in their traditional order, and the 10 thaats of
// Hindustani music. Degrees are semitones above Sa.
//
// Pure functions over constant tables, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

// The seven degrees of melakarta `mela`; InvalidParameter `mela` outside
// 1..72.
Result<std::vector<int32_t>> mela_to_degrees(uint64_t mela);

// The Carnatic names of those degrees, by semitone.
Result<std::vector<std::string>> mela_to_svara(uint64_t mela);

// The degrees of the thaat named `thaat` (ASCII case ignored);
// InvalidParameter `thaat` for another name.
Result<std::vector<int32_t>> thaat_to_degrees(std::string_view thaat);

// The 72 melakarta names in number order, and the 10 thaat names.
std::vector<std::string_view> list_mela();
std::vector<std::string_view> list_thaat();

}  // namespace kivolt
