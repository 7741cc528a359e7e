/*
 * Tests load and load_with_tags on audio files that the ffmpeg command line encodes into a
 * temporary directory, so ffmpeg must be on PATH. The fixture creates the directory once per suite
 * and deletes it afterwards. The tests check tags in four containers, the original year from a
 * user text frame, and that untagged files give an empty record. They also check that windowed,
 * mixed or resampled loads equal a reference computed on the whole decoded stream.
 */
#include "core/audio/load.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/audio/general_decoder.h"
#include "core/audio/resample.h"
#include "core/audio/stream.h"
#include "core/audio/wav_reader.h"
#include "core/convert.h"

namespace kivolt {
namespace {

class TaggedFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; the result is
    // copied into dir_ before the array goes out of scope.
    char pattern[] = "/tmp/kivolt_tags_XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  // Removes the directory together with every file encoded during the suite.
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  // Encodes one second of a tone with the given ffmpeg metadata options.
  static std::string encode(const std::string& name,
                            const std::string& options) {
    const std::string path = dir_ + "/" + name;
    // Only the output path is quoted for the shell; the options are inserted as they are, so they
    // can carry their own quoting and extra inputs.
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i "
        "sine=frequency=440:duration=1 " +
        options + " '" + path + "'";
    // A failed encode fails the test, but the path is still returned, and the load that follows
    // reports its own error.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }

  static std::string dir_;
};
std::string TaggedFiles::dir_;

// The title is padded to check trimming, the date is a full date to check year extraction, and
// track 3/12 checks that only the number before the slash is kept.
constexpr const char* kMetadata =
    "-metadata title=' Song ' -metadata artist=Someone -metadata album=Disc "
    "-metadata genre=Rock -metadata date=2019-05-01 -metadata track=3/12 ";

TEST_F(TaggedFiles, TagsOfEveryContainerFillTheRecord) {
  for (const std::string name : {"t.mp3", "t.flac", "t.m4a", "t.ogg"}) {
    const std::string path = encode(name, kMetadata);
    // The leading arguments match those of load below: rate 0, mono, offset 0 and duration 0.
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
  // The record is present but equal to a default-constructed one.
  EXPECT_EQ(tagged.value().tags, TrackTags{});
  const Result<LoadedSignal> plain = load(path, 0, true, 0, 0);
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain.value().tags.has_value());
}

// The window of a whole decoded stream, mixed or first channel, resampled
// in one piece: what load computes block by block.
std::vector<float> whole_stream_window(const DecodedStream& s, uint32_t sr,
                                       bool mono, float offset,
                                       float duration) {
  // Samples are interleaved, so channel k of frame f sits at f * c + k.
  const size_t c = s.channels;
  const size_t total = s.samples.size() / c;
  const float rate = static_cast<float>(s.sample_rate);
  const size_t start = to_count(offset * rate);
  // A positive duration ends the window, clipped to the stream's length; zero or a negative value
  // reads to the end, and the windows {0, 0}, {1.3, -1} and {0.75, 100} exercise each case.
  const size_t end = duration > 0.0f
                         ? std::min(total, start + to_count(duration * rate))
                         : total;
  std::vector<float> y;
  for (size_t f = start; f < end; ++f) {
    float sum = 0.0f;
    for (size_t k = 0; k < c; ++k) sum += s.samples[f * c + k];
    // Mono averages every channel; otherwise only channel 0 is kept.
    y.push_back(mono ? sum / static_cast<float>(c) : s.samples[f * c]);
  }
  // A rate of 0, or the stream's own rate, means no resampling.
  if (sr == 0 || sr == s.sample_rate) return y;
  return resample(y, s.sample_rate, sr).value();
}

TEST_F(TaggedFiles, StreamedWindowsEqualTheWholeStreamComputation) {
  // The tone, padded to 6 s, in one channel and noise in the other.
  const std::string two =
      "-f lavfi -i anoisesrc=d=6:a=0.2 -filter_complex "
      "'[0]apad=whole_dur=6[a];[a][1]amerge' ";
  const std::string mp3 = encode("long.mp3", two + "-ar 44100");
  // The same two merged inputs, asked for as six channels of 24-bit PCM at 48 kHz, which are read
  // by read_wav instead of the general decoder.
  const std::string wav =
      encode("six.wav", two + "-ac 6 -ar 48000 -c:a pcm_s24le");
  const DecodedStream mp3_stream = decode_file(mp3, false).value();
  const DecodedStream wav_stream = read_wav(wav).value();
  const struct {
    float offset, duration;
  } kWindows[] = {{0, 0}, {0.5f, 1.0f}, {1.3f, -1.0f}, {0.75f, 100.0f}};
  for (const auto& [path, stream] :
       {std::pair{mp3, &mp3_stream}, std::pair{wav, &wav_stream}}) {
    // 0 keeps the native rate; for the 48 kHz WAV, 24000 is an exact halving.
    for (uint32_t sr : {0u, 22050u, 24000u, 16000u}) {
      for (bool mono : {true, false}) {
        for (const auto& w : kWindows) {
          const Result<LoadedSignal> r =
              load(path, sr, mono, w.offset, w.duration);
          ASSERT_TRUE(r.ok()) << path;
          // Exact equality: loading block by block must reproduce the one-piece computation bit
          // for bit.
          EXPECT_EQ(r.value().samples,
                    whole_stream_window(*stream, sr, mono, w.offset,
                                        w.duration))
              << path << " sr " << sr << " mono " << mono << " offset "
              << w.offset;
        }
      }
    }
  }
}

TEST(StreamFromSignal, EmptySignalHasNoBlocks) {
  EXPECT_TRUE(stream_from_signal({}, 4, 16, 8).empty());
}

}  // namespace
}  // namespace kivolt
