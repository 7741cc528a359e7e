/*
 * Decodes and evaluates the aggression rank model. decode_rank_model checks the artifact's size
 * and SHA-256 digest and matches the fixed header against the expected constants and schema. It
 * then reads the transforms, 39 centres and 16 trees through Cursor, which turns every short or
 * non-finite read into load text, and last reads the logistic component that follows the digest.
 * tree_sum walks each tree from its root, linear_probability gives a centred, rescaled logistic
 * probability, and the scorer blends the two. shipped_rank_model decodes the compiled-in artifact
 * once and keeps the model or its error text.
 */
#include "aggression/rank_model.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "aggression/assets/shipped_artifacts.h"
#include "util/byte_reader.h"
#include "util/sha256.h"

namespace kivolt {
namespace {

constexpr std::string_view kMagic = "KVTAGGR2";
constexpr uint32_t kFormatVersion = 2;
constexpr uint32_t kModelVersion = 3;
constexpr float kTreeBase = 0.0f;
constexpr float kLinearWeight = 0.2f;
constexpr float kTreeWeight = 0.8f;
// The onset-detection delta the evidence was computed with.
constexpr float kOnsetDelta = 0.07f;
constexpr float kMaxHarshnessWeight = 0.25f;
constexpr uint16_t kMaxTreeNodes = 31;
constexpr uint8_t kLeafFeature = 255;
constexpr size_t kDigestBytes = 32;

// A read failure of the body, as its load text.
struct BodyError {
  std::string text;
};

// Reads over the body; each failure is the text the load reports.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> body) : r_(body) {}

  // Every float in the body passes through here, so a decoded model holds no NaN or infinity.
  std::variant<float, BodyError> f32() {
    const std::optional<float> v = r_.f32();
    if (!v) return truncated();
    if (!std::isfinite(*v)) return BodyError{"non-finite rank artifact value"};
    return *v;
  }
  std::variant<uint16_t, BodyError> u16() {
    const std::optional<uint16_t> v = r_.u16();
    if (!v) return truncated();
    return *v;
  }
  std::variant<uint8_t, BodyError> u8() {
    const std::optional<uint8_t> v = r_.u8();
    if (!v) return truncated();
    return *v;
  }
  bool at_end() const { return r_.remaining() == 0; }

 private:
  static BodyError truncated() { return {"truncated rank artifact"}; }
  ByteReader r_;
};

// Stores a successful read in `out`; false (with `error` set) otherwise.
template <typename T>
bool take(std::variant<T, BodyError> read, T& out, std::string& error) {
  if (auto* e = std::get_if<BodyError>(&read)) {
    error = e->text;
    return false;
  }
  out = std::get<T>(read);
  return true;
}

// The fixed header: magic, versions, counts, schema and the blend weights.
bool header_holds_the_table(std::span<const uint8_t> body,
                            const models::FeatureSchema& schema) {
  ByteReader r(body);
  const auto magic = r.bytes(kMagic.size());
  if (!magic || !std::equal(magic->begin(), magic->end(), kMagic.begin())) {
    return false;
  }
  // The chain reads the fields in file order and stops at the first mismatch; a read past the end
  // gives an empty optional, which compares unequal to any constant.
  if (r.u32() != kFormatVersion || r.u32() != kRankFeatureCount ||
      r.u32() != kRankTreeCount || r.u32() != kModelVersion) {
    return false;
  }
  const auto stored_schema = r.bytes(schema.size());
  if (!stored_schema ||
      !std::equal(stored_schema->begin(), stored_schema->end(), schema.begin())) {
    return false;
  }
  // The stored blend weights must match the constants bit for bit, since float equality is exact.
  return r.f32() == kTreeBase && r.f32() == kLinearWeight &&
         r.f32() == kTreeWeight;
}

// The offset of logit_scale: everything before it is the fixed header.
constexpr size_t kTransformsOffset = 68;

std::optional<std::string> read_tree(Cursor& c, std::vector<RankNode>& nodes) {
  std::string error;
  uint16_t count = 0;
  if (!take(c.u16(), count, error)) return error;
  // A count of zero would leave no root node for tree_sum to start from.
  if (count == 0 || count > kMaxTreeNodes) return "invalid rank tree size";
  nodes.resize(count);
  for (RankNode& n : nodes) {
    uint8_t flag = 0;
    if (!take(c.u8(), n.feature, error) || !take(c.u8(), flag, error)) {
      return error;
    }
    if (flag > 1) return "invalid rank node flag";
    n.is_leaf = flag == 1;
    if (!take(c.u16(), n.left, error) || !take(c.u16(), n.right, error) ||
        !take(c.f32(), n.threshold, error) || !take(c.f32(), n.value, error)) {
      return error;
    }
  }
  // Links are checked only after every node is read, because a child may point ahead to a node not
  // yet decoded.
  for (size_t i = 0; i < nodes.size(); ++i) {
    const RankNode& n = nodes[i];
    if (n.is_leaf) {
      if (n.feature != kLeafFeature) return "invalid rank leaf";
      continue;
    }
    const auto child_ok = [&](uint16_t child) {
      // Each child must lie after its parent and inside the tree, so a walk from node 0 visits
      // strictly rising indices and ends within count steps; in a three-node tree, node 2, the
      // last, can only be a leaf.
      return child > i && child < count;
    };
    if (n.feature >= kRankFeatureCount || !child_ok(n.left) ||
        !child_ok(n.right)) {
      return "invalid rank branch";
    }
  }
  return std::nullopt;
}

}  // namespace

float RankModel::tree_sum(const RankFeatures& x) const {
  float t = tree_base;
  for (const std::vector<RankNode>& tree : trees) {
    const RankNode* node = &tree[0];
    while (!node->is_leaf) {
      // An x above the threshold goes right and anything else goes left; no bounds check is
      // needed, because read_tree has already accepted every link.
      node = &tree[node->threshold < x[node->feature] ? node->right
                                                       : node->left];
    }
    t += node->value;
  }
  return t;
}

float RankModel::linear_probability(const RankFeatures& x) const {
  float z = linear.intercept();
  const std::span<const float> w = linear.coefficients();
  // The logit is taken over centred features and then rescaled, so z itself is not the final
  // log-odds.
  for (size_t i = 0; i < kRankFeatureCount; ++i) z += (x[i] - centres[i]) * w[i];
  const float u = z * logit_scale + logit_bias;
  // Each form of the sigmoid keeps exp's argument non-positive so it cannot overflow. u = 0 gives
  // 0.5, and u = -100 takes the second form, where exp(100) would overflow a float.
  if (u >= 0.0f) return 1.0f / (1.0f + std::exp(-u));
  const float e = std::exp(u);
  return e / (1.0f + e);
}

std::variant<RankModel, std::string> decode_rank_model(
    std::span<const uint8_t> artifact, size_t body_bytes,
    const models::FeatureSchema& schema) {
  // This size check guarantees that the 32 digest bytes after the body exist before they are
  // compared.
  if (artifact.size() < body_bytes + kDigestBytes) {
    return std::string("truncated rank artifact");
  }
  const std::span<const uint8_t> body = artifact.first(body_bytes);
  const Sha256Digest digest = sha256(body);
  if (!std::equal(digest.begin(), digest.end(), artifact.begin() + body_bytes)) {
    return std::string("rank artifact checksum mismatch");
  }
  // Requiring at least 68 body bytes keeps the subspan below in range.
  if (body_bytes < kTransformsOffset || !header_holds_the_table(body, schema)) {
    return std::string("invalid rank artifact header");
  }
  RankModel model;
  model.tree_base = kTreeBase;
  model.linear_weight = kLinearWeight;
  model.tree_weight = kTreeWeight;
  Cursor c(body.subspan(kTransformsOffset));
  std::string error;
  float onset_delta = 0.0f;
  if (!take(c.f32(), model.logit_scale, error) ||
      !take(c.f32(), model.logit_bias, error) ||
      !take(c.f32(), onset_delta, error) ||
      !take(c.f32(), model.harshness_weight, error)) {
    return error;
  }
  // logit_scale must be positive, since a negative scale would flip the logit and zero would
  // flatten it. The stored onset delta must exactly equal the one the evidence uses, and the
  // harshness weight must lie in [0, 0.25].
  if (!(model.logit_scale > 0.0f) || onset_delta != kOnsetDelta ||
      !(model.harshness_weight >= 0.0f &&
        model.harshness_weight <= kMaxHarshnessWeight)) {
    return std::string("invalid rank artifact transforms");
  }
  for (float& centre : model.centres) {
    if (!take(c.f32(), centre, error)) return error;
  }
  model.trees.resize(kRankTreeCount);
  for (std::vector<RankNode>& tree : model.trees) {
    if (std::optional<std::string> e = read_tree(c, tree)) return *e;
  }
  // The body must end right after the last tree; the logistic component lives after the digest,
  // not inside the body.
  if (!c.at_end()) return std::string("rank artifact trailing bytes");

  auto linear = models::LogisticRegression::from_artifact(
      artifact.subspan(body_bytes + kDigestBytes), schema);
  if (auto* e = std::get_if<models::ArtifactError>(&linear)) return e->text();
  model.linear = std::move(std::get<models::LogisticRegression>(linear));
  // The linear component must weigh exactly the 39 rank features, because linear_probability
  // indexes its coefficients up to 38.
  if (model.linear.n_features() != kRankFeatureCount) {
    return std::string("rank linear width mismatch");
  }
  return model;
}

const std::variant<RankModel, std::string>& shipped_rank_model() {
  // Initialised once under the language's guard for function-local statics; a failure is cached as
  // text and never retried.
  static const std::variant<RankModel, std::string> model = decode_rank_model(
      rank_model_artifact(), kRankModelBodyBytes, kRankModelSchema);
  return model;
}

}  // namespace kivolt
