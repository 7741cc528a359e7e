/*
 * Provides Carnatic and Hindustani scale tables. mela_to_degrees derives a melakarta's seven
 * semitone degrees from its number, and mela_to_svara names those degrees through kCarnaticSvaras.
 * thaat_to_degrees looks up a name in a fixed table, ignoring ASCII case, and the list functions
 * return the names in table order.
 */
#include "core/notation/ragas.h"

#include <array>

#include "core/notation/svara.h"
#include "util/ascii.h"

namespace kivolt {
namespace {

constexpr uint64_t kMelakartaCount = 72;

// Indexed by melakarta number minus one; list_mela returns the names in this order.
constexpr std::array<std::string_view, kMelakartaCount> kMelakartaNames = {
    "Kanakangi",         "Ratnangi",          "Ganamurti",
    "Vanaspati",         "Manavati",          "Tanarupi",
    "Senavati",          "Hanumatodi",        "Dhenuka",
    "Natakapriya",       "Kokilapriya",       "Rupavati",
    "Gayakapriya",       "Vakulabharanam",    "Mayamalavagowla",
    "Chakravakam",       "Suryakantam",       "Hatakambari",
    "Jhankaradhvani",    "Natabhairavi",      "Keeravani",
    "Kharaharapriya",    "Gaurimanohari",     "Varunapriya",
    "Mararanjani",       "Charukesi",         "Sarasangi",
    "Harikambhoji",      "Dheerasankarabharanam", "Naganandini",
    "Yagapriya",         "Ragavardhini",      "Gangeyabhushani",
    "Vagadheeswari",     "Shulini",           "Chalanata",
    "Salagam",           "Jalarnavam",        "Jhalavarali",
    "Navaneetam",        "Pavani",            "Raghupriya",
    "Gavambodhi",        "Bhavapriya",        "Shubhapantuvarali",
    "Shadvidamargini",   "Suvarnangi",        "Divyamani",
    "Dhavalambari",      "Namanarayani",      "Kamavardhini",
    "Ramapriya",         "Gamanashrama",      "Vishwambhari",
    "Shamalangi",        "Shanmukhapriya",    "Simhendramadhyamam",
    "Hemavati",          "Dharmavati",        "Neetimati",
    "Kantamani",         "Rishabhapriya",     "Latangi",
    "Vachaspati",        "Mechakalyani",      "Chitrambari",
    "Sucharitra",        "Jyotiswarupini",    "Dhatuvardhini",
    "Nasikabhushani",    "Kosalam",           "Rasikapriya"};

// A melakarta's number fixes its degrees: within each half (suddha then
// prati madhyama) the ri/ga pair steps every six scales through these six
// combinations, and the dha/ni pair steps through the same pattern with each
// scale.
constexpr int32_t kSa = 0;
constexpr int32_t kPa = 7;
constexpr int32_t kSuddhaMa = 5;
constexpr int32_t kPratiMa = 6;
constexpr uint64_t kLastSuddhaMaMela = 36;
// Index i of kRi and kGa gives one ri/ga pair (i = 3 is ri 2, ga 3); kDha and kNi pair up the same
// way.
constexpr std::array<int32_t, 6> kRi = {1, 1, 1, 2, 2, 3};
constexpr std::array<int32_t, 6> kGa = {2, 3, 4, 3, 4, 4};
constexpr std::array<int32_t, 6> kDha = {8, 8, 8, 9, 9, 10};
constexpr std::array<int32_t, 6> kNi = {9, 10, 11, 10, 11, 11};

struct Thaat {
  std::string_view name;
  std::array<int32_t, 7> degrees;
};
constexpr Thaat kThaats[] = {
    {"Bilaval", {0, 2, 4, 5, 7, 9, 11}}, {"Khamaj", {0, 2, 4, 5, 7, 9, 10}},
    {"Kafi", {0, 2, 3, 5, 7, 9, 10}},    {"Asavari", {0, 2, 3, 5, 7, 8, 10}},
    {"Bhairavi", {0, 1, 3, 5, 7, 8, 10}}, {"Bhairav", {0, 1, 4, 5, 7, 9, 11}},
    {"Kalyan", {0, 2, 4, 6, 7, 9, 11}},  {"Marva", {0, 1, 4, 6, 7, 9, 11}},
    {"Poorvi", {0, 1, 4, 6, 7, 8, 11}},  {"Todi", {0, 1, 3, 6, 7, 8, 11}}};

}  // namespace

Result<std::vector<int32_t>> mela_to_degrees(uint64_t mela) {
  // Zero and anything above 72 are rejected before b = mela - 1 is formed, so b never wraps.
  if (mela < 1 || mela > kMelakartaCount) {
    return KivoltError::invalid_parameter(
        "mela", "melakarta number must be 1-72, got " + std::to_string(mela));
  }
  const uint64_t b = mela - 1;
  // Example mela 15: b = 14, i = 2 and j = 2 give 0, 1, 4, 5, 7, 8, 11. Mela 65: b = 64, i = 10 %
  // 6 = 4, j = 4 and ma 6 give 0, 2, 4, 6, 7, 9, 11.
  const size_t i = (b / 6) % 6;
  const size_t j = b % 6;
  const int32_t ma = mela <= kLastSuddhaMaMela ? kSuddhaMa : kPratiMa;
  return std::vector<int32_t>{kSa, kRi[i], kGa[i], ma, kPa, kDha[j], kNi[j]};
}

Result<std::vector<std::string>> mela_to_svara(uint64_t mela) {
  KV_ASSIGN_OR_RETURN(const std::vector<int32_t> degrees,
                      mela_to_degrees(mela));
  std::vector<std::string> names;
  names.reserve(degrees.size());
  // Degrees lie in 0..11 and index kCarnaticSvaras directly.
  for (int32_t d : degrees) names.emplace_back(kCarnaticSvaras[d]);
  return names;
}

Result<std::vector<int32_t>> thaat_to_degrees(std::string_view thaat) {
  for (const Thaat& t : kThaats) {
    // The first thaat whose name matches ignoring ASCII case wins, so "kafi" and "KAFI" both find
    // Kafi.
    if (ascii_iequals(thaat, t.name)) {
      return std::vector<int32_t>(t.degrees.begin(), t.degrees.end());
    }
  }
  return KivoltError::invalid_parameter(
      "thaat", "unknown thaat: '" + std::string(thaat) + "'");
}

std::vector<std::string_view> list_mela() {
  // The views refer to string literals, so they stay valid after the call.
  return {kMelakartaNames.begin(), kMelakartaNames.end()};
}

std::vector<std::string_view> list_thaat() {
  std::vector<std::string_view> names;
  for (const Thaat& t : kThaats) names.push_back(t.name);
  return names;
}

}  // namespace kivolt
