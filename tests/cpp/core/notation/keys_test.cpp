/*
 * Checks that parse_key keeps the tonic text as given while lowercasing the mode, and that
 * key_to_notes reports a bad mode before a bad tonic.
 */
#include "core/notation/keys.h"

#include <gtest/gtest.h>

namespace kivolt {
namespace {

TEST(ParseKey, KeepsTheTonicAndLowersTheMode) {
  const ParsedKey key = parse_key(" Bb:MiNoR").value();
  EXPECT_EQ(key.tonic, " Bb");
  EXPECT_EQ(key.mode, "minor");
  // A bare colon splits into two empty parts rather than failing.
  const ParsedKey empty = parse_key(":").value();
  EXPECT_EQ(empty.tonic, "");
  EXPECT_EQ(empty.mode, "");
}

TEST(KeyToNotes, ModeIsCheckedBeforeTheTonic) {
  const Result<std::vector<std::string>> r = key_to_notes("H:lydian");
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().param(), "key");
  EXPECT_EQ(key_to_notes("H:major").error().param(), "note");
}

}  // namespace
}  // namespace kivolt
