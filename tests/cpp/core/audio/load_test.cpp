#include "core/audio/load.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/audio/stream.h"

namespace kivolt {
namespace {

class TaggedFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/kivolt_tags_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  // Encodes one second of a tone with the given ffmpeg metadata options.
  static std::string encode(const std::string& name,
                            const std::string& options) {
    const std::string path = dir_ + "/" + name;
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
        "sine=frequency=440:duration=1 " +
        options + " '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }

  static std::string dir_;
};
std::string TaggedFiles::dir_;

constexpr const char* kMetadata =
    "-metadata title=' Song ' -metadata artist=Someone -metadata album=Disc "
    "-metadata genre=Rock -metadata date=2019-05-01 -metadata track=3/12 ";

TEST_F(TaggedFiles, TagsOfEveryContainerFillTheRecord) {
  for (const std::string name : {"t.mp3", "t.flac", "t.m4a", "t.ogg"}) {
    const std::string path = encode(name, kMetadata);
    const Result<LoadedSignal> r = load_with_tags(path, 0, true, 0, 0, true);
    ASSERT_TRUE(r.ok()) << name;
    ASSERT_TRUE(r.value().tags.has_value()) << name;
    const TrackTags& t = *r.value().tags;
    EXPECT_EQ(t.title, "Song") << name;
    EXPECT_EQ(t.artist, "Someone") << name;
    EXPECT_EQ(t.album, "Disc") << name;
    EXPECT_EQ(t.genre, "Rock") << name;
    EXPECT_EQ(t.year, 2019u) << name;
    EXPECT_EQ(t.track_no, 3u) << name;
  }
}

TEST_F(TaggedFiles, OriginalYearFromAUserTextFrame) {
  const std::string path = encode("orig.mp3", "-metadata originalyear=1987");
  const Result<LoadedSignal> r = load_with_tags(path, 0, true, 0, 0, true);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().tags->original_year, 1987u);
}

TEST_F(TaggedFiles, UntaggedFilesGiveAnEmptyRecordAndLoadDropsIt) {
  const std::string path = encode("plain.flac", "");
  const Result<LoadedSignal> tagged = load_with_tags(path, 0, true, 0, 0, true);
  ASSERT_TRUE(tagged.ok());
  EXPECT_EQ(tagged.value().tags, TrackTags{});
  const Result<LoadedSignal> plain = load(path, 0, true, 0, 0);
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain.value().tags.has_value());
}

TEST(StreamFromSignal, EmptySignalHasNoBlocks) {
  EXPECT_TRUE(stream_from_signal({}, 4, 16, 8).empty());
}

}  // namespace
}  // namespace kivolt
