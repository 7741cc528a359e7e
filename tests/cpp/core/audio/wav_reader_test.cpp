/*
 * Tests read_wav and read_wav_header on files built in memory and written to temporary files. Each
 * file has a RIFF header, a 16-byte or extensible fmt chunk, an empty LIST chunk and a data chunk.
 * The tests check the conversion of each sample format, the counting of samples over all channels
 * in the header, and the refusal of unsupported formats. They also check that truncated or damaged
 * files always end in either a plausible stream or a file or decode error.
 */
#include "core/audio/wav_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

namespace kivolt {
namespace {

// Little-endian, as RIFF fields are stored.
void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
void put_tag(std::vector<uint8_t>& b, const char* tag) {
  b.insert(b.end(), tag, tag + 4);
}

// A RIFF WAVE file with the given format chunk fields and sample bytes.
std::vector<uint8_t> wav_bytes(uint16_t format, uint16_t channels,
                               uint16_t bits, const std::vector<uint8_t>& data,
                               bool extensible = false) {
  std::vector<uint8_t> fmt;
  // 0xFFFE marks the extensible form; the real format code then goes into the extension.
  put16(fmt, extensible ? 0xFFFE : format);
  put16(fmt, channels);
  put32(fmt, 8000);
  // Byte rate = rate * channels * bits / 8, then the block alignment; for 12-bit or 4-bit samples,
  // both round down.
  put32(fmt, 8000u * channels * bits / 8);
  put16(fmt, static_cast<uint16_t>(channels * bits / 8));
  put16(fmt, bits);
  if (extensible) {
    // Extension size 22, valid bits, channel mask 0, then a 16-byte sub-format whose first two
    // bytes are the format code and whose rest is zero.
    put16(fmt, 22);
    put16(fmt, bits);
    put32(fmt, 0);
    put16(fmt, format);
    for (int i = 0; i < 14; ++i) fmt.push_back(0);
  }
  std::vector<uint8_t> b;
  put_tag(b, "RIFF");
  // The RIFF size counts everything after its own 8 bytes: "WAVE", the fmt header and body, the
  // LIST header, and the data header and data.
  put32(b, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + 8 + data.size()));
  put_tag(b, "WAVE");
  put_tag(b, "fmt ");
  put32(b, static_cast<uint32_t>(fmt.size()));
  b.insert(b.end(), fmt.begin(), fmt.end());
  // A zero-length chunk that the reader has to step over to find the data chunk.
  put_tag(b, "LIST");  // an unrelated chunk to skip
  put32(b, 0);
  put_tag(b, "data");
  put32(b, static_cast<uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

class WavFile {
 public:
  explicit WavFile(const std::vector<uint8_t>& bytes) {
    char name[] = "/tmp/kivolt_wav_XXXXXX";
    // mkstemp fills in the name and returns a descriptor open for writing.
    const int fd = mkstemp(name);
    path_ = name;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  // The file is deleted when the object leaves scope, even if the test failed.
  ~WavFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(WavReader, ConvertsEverySampleFormat) {
  float f = -0.25f;
  std::vector<uint8_t> float_bytes(4);
  std::memcpy(float_bytes.data(), &f, 4);
  const struct {
    uint16_t format, bits;
    std::vector<uint8_t> data;
    std::vector<float> expected;
    bool extensible;
  } kCases[] = {
      {1, 8, {0, 128, 255}, {-1.0f, 0.0f, 127.0f / 128}, false},
      {1, 16, {0x00, 0x80, 0xFF, 0x7F}, {-1.0f, 32767.0f / 32768}, false},
      {1, 24, {0x00, 0x00, 0x80, 0x01, 0x00, 0x00}, {-1.0f, 0x1p-23f}, false},
      {1, 32, {0x00, 0x00, 0x00, 0xC0}, {-0.5f}, false},
      {3, 32, float_bytes, {-0.25f}, false},
      {1, 16, {0x00, 0x40}, {0.5f}, true},
  };
  for (const auto& c : kCases) {
    WavFile file(wav_bytes(c.format, 1, c.bits, c.data, c.extensible));
    const Result<DecodedStream> r = read_wav(file.path());
    ASSERT_TRUE(r.ok()) << c.bits;
    EXPECT_EQ(r.value().samples, c.expected) << c.bits;
    EXPECT_EQ(r.value().sample_rate, 8000u);
    EXPECT_FALSE(r.value().tags.has_value());
  }
}

TEST(WavReader, HeaderCountsSamplesOfAllChannels) {
  // 40 bytes of 16-bit stereo are 10 frames, and so 20 samples.
  WavFile file(wav_bytes(1, 2, 16, std::vector<uint8_t>(4 * 10)));
  const Result<WavHeader> h = read_wav_header(file.path());
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(h.value().channels, 2u);
  EXPECT_EQ(h.value().total_samples, 20u);
}

TEST(WavReader, RefusesUnsupportedFormats) {
  const struct {
    uint16_t format, bits;
  } kCases[] = {{3, 64}, {6, 8}, {2, 4}, {1, 12}};
  for (const auto& c : kCases) {
    WavFile file(wav_bytes(c.format, 1, c.bits, std::vector<uint8_t>(16)));
    const Result<DecodedStream> r = read_wav(file.path());
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().kind(), ErrorKind::kAudioFile);
    // rfind with position 0 returning 0 checks that the message begins with this prefix.
    EXPECT_EQ(r.error().message().rfind("Audio file error: " + file.path() +
                                        ": unsupported sample format", 0),
              0u)
        << r.error().message();
  }
}

TEST(WavReader, MutatedFilesFailCleanly) {
  const std::vector<uint8_t> good =
      wav_bytes(1, 2, 16, std::vector<uint8_t>(400, 7));
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes = good;
    if (round % 3 == 0) {
      // One round in three truncates the file to a random shorter length, possibly 0.
      bytes.resize(rng() % bytes.size());
    } else {
      // The other rounds overwrite four random bytes among the first 60, which span all 52 header
      // bytes and the first 8 data bytes.
      for (int k = 0; k < 4; ++k) bytes[rng() % 60] = static_cast<uint8_t>(rng());
    }
    WavFile file(bytes);
    const Result<DecodedStream> r = read_wav(file.path());
    // A file that still reads must report at least one channel and a nonzero rate.
    if (r.ok()) {
      EXPECT_GE(r.value().channels, 1u);
      EXPECT_GT(r.value().sample_rate, 0u);
    } else {
      ASSERT_TRUE(r.is_error());
      const ErrorKind kind = r.error().kind();
      EXPECT_TRUE(kind == ErrorKind::kAudioFile || kind == ErrorKind::kDecode);
    }
  }
}

}  // namespace
}  // namespace kivolt
