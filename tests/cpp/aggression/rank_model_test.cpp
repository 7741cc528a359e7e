/*
 * Checks that decode_rank_model accepts the shipped rank artifact and rejects altered copies with
 * a fixed error text for each rule. Artifact holds an editable copy of the shipped bytes and
 * writes little-endian integers and floats at chosen offsets. After an edit, redigest stores a
 * fresh SHA-256 of the body right after it, so the decoder passes its checksum and reaches the
 * field rule under test. Tests that leave out redigest stop at the checksum or length checks
 * instead. The order matters: edit, then redigest, then decode, because a digest taken before the
 * edit no longer matches the body.
 */
#include "aggression/rank_model.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "aggression/assets/shipped_artifacts.h"
#include "util/sha256.h"

namespace kivolt {
namespace {

using Bytes = std::vector<uint8_t>;

// The first tree starts with a 16-bit node count at this offset, and its nodes follow two bytes
// later.
constexpr size_t kTrees = 240;  // offset of the first tree in the body
// Node i of the first tree starts at kTrees + 2 + 14 * i; for example, node 3 starts at 240 + 2 +
// 42 = 284.
constexpr size_t kNodeBytes = 14;

struct Artifact {
  Bytes bytes;
  // The length the decoder treats as the checksummed body. Tests that insert or erase body bytes
  // move it too, so that redigest and decode stay in step with the edited buffer.
  size_t body = kRankModelBodyBytes;

  // Each Artifact edits its own vector, so every test starts again from the unaltered shipped
  // bytes.
  Artifact() {
    const auto a = rank_model_artifact();
    bytes.assign(a.begin(), a.end());
  }
  // Hashes the first body bytes and writes the 32-byte digest starting at offset body. The buffer
  // must hold at least body + 32 bytes, which the mutation test checks before it calls this.
  void redigest() {
    const Sha256Digest d = sha256(std::span(bytes).first(body));
    std::copy(d.begin(), d.end(), bytes.begin() + body);
  }
  // Low byte first.
  void put_u16(size_t at, uint16_t v) {
    bytes[at] = v & 0xff;
    bytes[at + 1] = v >> 8;
  }
  // Byte i gets bits 8i to 8i+7 of the float's bit pattern, which is little-endian order.
  void put_f32(size_t at, float v) {
    const auto u = std::bit_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes[at + i] = (u >> (8 * i)) & 0xff;
  }
  // The offset of node `i` of the first tree.
  static size_t node(size_t i) { return kTrees + 2 + i * kNodeBytes; }
  // Turns the result into one string, the decoder's error text or "ok", so each expectation is a
  // plain string comparison.
  std::string decode() const {
    const auto r = decode_rank_model(bytes, body, kRankModelSchema);
    if (const auto* text = std::get_if<std::string>(&r)) return *text;
    return "ok";
  }
};

// The shipped sizes of 27 to 31 nodes stay under the limit of 32 nodes, which
// EveryFieldRuleHasItsText shows is rejected.
TEST(RankModel, ShippedModelDecodes) {
  const auto r = decode_rank_model(rank_model_artifact(), kRankModelBodyBytes,
                                   kRankModelSchema);
  ASSERT_TRUE(std::holds_alternative<RankModel>(r));
  const RankModel& m = std::get<RankModel>(r);
  EXPECT_EQ(m.trees.size(), 16u);
  for (const auto& tree : m.trees) {
    EXPECT_GE(tree.size(), 27u);
    EXPECT_LE(tree.size(), 31u);
  }
  EXPECT_EQ(m.linear.n_features(), 39u);
  EXPECT_EQ(m.linear.intercept(), 0.0f);
  EXPECT_GT(m.logit_scale, 0.0f);
  EXPECT_FLOAT_EQ(m.harshness_weight, 0.1f);
}

// No redigest here, so the stored digest no longer matches and the checksum error comes before any
// field rule.
TEST(RankModel, DamagedBodyFailsTheChecksum) {
  Artifact a;
  a.bytes[100] ^= 1;
  EXPECT_EQ(a.decode(), "rank artifact checksum mismatch");
}

// Each edit is redigested, so the only thing that can fail is the field rule named in the expected
// text.
TEST(RankModel, EveryFieldRuleHasItsText) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto edited = [](auto edit) {
    Artifact a;
    edit(a);
    a.redigest();
    return a.decode();
  };
  EXPECT_EQ(edited([](Artifact& a) { a.put_f32(68, 0.0f); }),
            "invalid rank artifact transforms");
  EXPECT_EQ(edited([](Artifact& a) { a.put_f32(76, 0.0701f); }),
            "invalid rank artifact transforms");
  EXPECT_EQ(edited([](Artifact& a) { a.put_f32(80, 0.3f); }),
            "invalid rank artifact transforms");
  // The float at offset 84 + 28 = 112 becomes NaN, and the decoder reports it as non-finite.
  EXPECT_EQ(edited([&](Artifact& a) { a.put_f32(84 + 4 * 7, nan); }),
            "non-finite rank artifact value");
  // A node count of 0 and a count of 32 both fail the tree-size rule.
  EXPECT_EQ(edited([](Artifact& a) { a.put_u16(kTrees, 0); }),
            "invalid rank tree size");
  EXPECT_EQ(edited([](Artifact& a) { a.put_u16(kTrees, 32); }),
            "invalid rank tree size");
  // Only the values the decoder allows are accepted in a node's second byte, and 2 is not one of
  // them.
  EXPECT_EQ(edited([](Artifact& a) { a.bytes[Artifact::node(0) + 1] = 2; }),
            "invalid rank node flag");
  // Node 0 is the root branch; its children must come after it.
  EXPECT_EQ(edited([](Artifact& a) { a.put_u16(Artifact::node(0) + 2, 0); }),
            "invalid rank branch");
  // Writing 39 into the root's first byte is rejected as a branch error.
  EXPECT_EQ(edited([](Artifact& a) { a.bytes[Artifact::node(0)] = 39; }),
            "invalid rank branch");
  // A single changed header byte gives the header error, not the checksum error, because the body
  // is redigested.
  EXPECT_EQ(edited([](Artifact& a) { a.bytes[16] = 15; }),
            "invalid rank artifact header");
}

// Finds the first leaf and the first branch after the root in the decoded tree 0, so the
// corruptions below hit real node kinds wherever they sit in the shipped tree.
TEST(RankModel, LeavesBranchesAndLengths) {
  Artifact a;
  const RankModel m = std::get<RankModel>(
      decode_rank_model(a.bytes, a.body, kRankModelSchema));
  const auto& tree = m.trees[0];
  size_t leaf = 0, branch = 0;
  for (size_t i = 1; i < tree.size(); ++i) {
    if (tree[i].is_leaf && leaf == 0) leaf = i;
    if (!tree[i].is_leaf && branch == 0) branch = i;
  }
  Artifact bad_leaf;
  // A leaf with a nonzero first byte is refused.
  bad_leaf.bytes[Artifact::node(leaf)] = 7;
  bad_leaf.redigest();
  EXPECT_EQ(bad_leaf.decode(), "invalid rank leaf");
  // A branch naming an earlier node would make a cycle.
  Artifact cycle;
  // Points the field at offset 4 of the branch to the node just before it. A child must come after
  // its parent, so a link back is reported as a branch error.
  cycle.put_u16(Artifact::node(branch) + 4, static_cast<uint16_t>(branch - 1));
  cycle.redigest();
  EXPECT_EQ(cycle.decode(), "invalid rank branch");

  Artifact trailing;
  // Four zero bytes go into the end of the body, and body grows to match, so the checksum still
  // holds and only the check for bytes left over after the trees fails.
  trailing.bytes.insert(trailing.bytes.begin() + trailing.body, {0, 0, 0, 0});
  trailing.body += 4;
  trailing.redigest();
  EXPECT_EQ(trailing.decode(), "rank artifact trailing bytes");

  Artifact cut;
  // Dropping everything after the body removes the digest, and the decoder reports the buffer as
  // truncated.
  cut.bytes.resize(cut.body);
  EXPECT_EQ(cut.decode(), "truncated rank artifact");
  Artifact cut_tree;
  // The body now ends 100 bytes into the tree section and the bytes after that point are erased.
  // Redigest writes a valid digest at the new end, so the tree parse itself runs out of bytes.
  cut_tree.body = kTrees + 100;
  cut_tree.bytes.erase(cut_tree.bytes.begin() + cut_tree.body,
                       cut_tree.bytes.begin() + kRankModelBodyBytes);
  cut_tree.redigest();
  EXPECT_EQ(cut_tree.decode(), "truncated rank artifact");

  Artifact damaged_linear;
  // The last byte lies past the rank body and its digest, and the decoder reports a different
  // checksum message for it.
  damaged_linear.bytes.back() ^= 1;
  EXPECT_EQ(damaged_linear.decode(), "model artifact checksum mismatch");
}

// Seeded so that failures can be repeated. Each round writes 1 to 4 random bytes, truncates the
// buffer to a random length one time in four, and redigests about half the time when there is
// room, so some inputs get past the checksum into the field rules. The test passes as long as
// every decode call returns.
TEST(RankModel, RandomMutationsNeverCrash) {
  std::mt19937 rng(11);
  for (int i = 0; i < 10000; ++i) {
    Artifact a;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) a.bytes[rng() % a.bytes.size()] = rng() & 0xff;
    if (rng() % 4 == 0) a.bytes.resize(rng() % a.bytes.size());
    if (rng() % 2 == 0 && a.bytes.size() >= a.body + 32) a.redigest();
    (void)a.decode();
  }
}

}  // namespace
}  // namespace kivolt
