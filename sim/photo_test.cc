// The stand-in photo decoder WltRS.dll (loaded with LoadLibraryA) and the photo message format.
#include "sim/photo.h"

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "sim/sim.h"
#include "tests/support/standin_loader.h"
#include "tests/support/test_support.h"

namespace sdtsim {
namespace {

std::string AsString(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  // A file that cannot be opened gives an empty vector, which the tests take as proof that no
  // bitmap was written.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The pixel at (x, y), y from the top, as RGB.
std::array<int, 3> Pixel(const std::vector<std::uint8_t>& bmp, int x, int y) {
  // Rows are stored bottom-up, so y is mirrored, and blue comes first, so the channels are swapped
  // back.
  std::size_t at = 54 + (kPortraitHeight - 1 - y) * kPortraitRowBytes + x * 3;
  return {bmp[at + 2], bmp[at + 1], bmp[at]};
}

class GetBmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standins_.loaded()) << "cannot load the stand-ins in " << StandinFolder();
    // The simulator is one instance shared by all tests; without this, scripted results, readers
    // or journal entries of an earlier test would show up here.
    Simulator::Instance().Reset();
  }
  // Writes `message` as `name` in the scratch folder and decodes it.
  int Decode(const std::vector<std::uint8_t>& message, const std::string& name = "zp.wlt",
             int mode = 2) {
    std::string path = dir_.Write(name, AsString(message));
    // `path` is a local string because GetBmp is given a writable pointer.
    return standins_.table.GetBmp(path.data(), mode);
  }
  // The tests look for this name whatever the input is called; ZP.WLT is expected to produce it
  // too.
  std::string BmpPath() const { return dir_.path() + "/zp.bmp"; }

  Standins standins_;
  testsupport::ScratchDir dir_;
};

TEST_F(GetBmpTest, WritesAPortraitBitmapBesideThePhotoFile) {
  Card card;
  ASSERT_TRUE(SampleCard("default", &card));
  ASSERT_EQ(Decode(card.photo), 1);
  std::vector<std::uint8_t> bmp = ReadAll(BmpPath());
  ASSERT_EQ(bmp.size(), 54u + 308u * 126u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(U32(bmp, 2), bmp.size());
  EXPECT_EQ(U32(bmp, 10), 54u);
  EXPECT_EQ(U32(bmp, 14), 40u);
  EXPECT_EQ(U32(bmp, 18), 102u);
  EXPECT_EQ(U32(bmp, 22), 126u);  // positive: bottom-up
  EXPECT_EQ(bmp[26] | (bmp[27] << 8), 1);
  EXPECT_EQ(bmp[28] | (bmp[29] << 8), 24);
  EXPECT_EQ(U32(bmp, 30), 0u);
  EXPECT_EQ(U32(bmp, 34), 308u * 126u);
  // Row padding is zero.
  for (int row = 0; row < 126; ++row) {
    EXPECT_EQ(bmp[54 + row * 308 + 306], 0);
    EXPECT_EQ(bmp[54 + row * 308 + 307], 0);
  }
  // A portrait: the background in the top corners, skin in the middle of the face, clothing
  // at the bottom corners.
  PortraitFeatures f;
  ASSERT_EQ(DecodePhotoMessage(card.photo.data(), card.photo.size(), &f), PhotoDecodeResult::kOk);
  auto isNear = [](std::array<int, 3> pixel, const std::uint8_t* rgb, int tolerance) {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(pixel[i] - rgb[i]) > tolerance) return false;
    }
    return true;
  };
  // Row 1 is brightened by just under 8 %, which with the limit of 255 moves a channel by less
  // than 20.
  EXPECT_TRUE(isNear(Pixel(bmp, 1, 1), f.background, 24));
  // This point lies on the nose line, drawn at 80 % of the skin colour. A channel of 200 comes out
  // as 160, so the tolerance covers channels up to 200.
  EXPECT_TRUE(isNear(Pixel(bmp, 51, 60), f.skin, 40));
  // Lies 21 pixels left of the centre, inside the shoulders at their narrowest radius of 42.
  EXPECT_TRUE(isNear(Pixel(bmp, 30, 124), f.clothing, 40));
}

TEST_F(GetBmpTest, DifferentPhotosGiveDifferentPictures) {
  std::vector<std::vector<std::uint8_t>> pictures;
  for (const char* name : {"default", "no-additional", "long-term"}) {
    Card card;
    ASSERT_TRUE(SampleCard(name, &card));
    ASSERT_EQ(Decode(card.photo), 1) << name;
    // Read at once, because the next decode writes to the same path.
    pictures.push_back(ReadAll(BmpPath()));
  }
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_NE(pictures[0], pictures[2]);
  EXPECT_NE(pictures[1], pictures[2]);
  // The same message gives the same picture.
  Card card;
  SampleCard("default", &card);
  ASSERT_EQ(Decode(card.photo), 1);
  // Drawn again after other pictures, so state left over from them would show.
  EXPECT_EQ(ReadAll(BmpPath()), pictures[0]);
}

// The picture of each sample card, as a digest (CRC-32) of the whole bitmap file. The same
// digests hold for every build, 64- and 32-bit, Linux and Windows: a build whose drawing
// differs by one pixel fails here. Together the cards draw every hair style, with and without
// glasses.
TEST_F(GetBmpTest, EveryBuildDrawsTheSamePicture) {
  // Any change to the palettes, the generator, the order of draws or the shapes changes these
  // digests, as does another photo in a sample card.
  const struct {
    const char* card;
    std::uint32_t digest;
  } cases[] = {
      {"default", 0xdd520e8du}, {"no-additional", 0xbee40d1bu}, {"long-term", 0x0a69d4afu},
      {"permit", 0x1aec5e54u},  {"foreign-2017", 0xd65b054du},  {"foreign-2023", 0x3c1b68feu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.card);
    Card card;
    ASSERT_TRUE(SampleCard(c.card, &card));
    ASSERT_EQ(Decode(card.photo), 1);
    std::vector<std::uint8_t> bmp = ReadAll(BmpPath());
    ASSERT_EQ(bmp.size(), kPortraitFileSize);
    // On a mismatch the actual digest is printed in hex, in the form used by the table.
    EXPECT_EQ(Crc32(bmp.data(), bmp.size()), c.digest)
        << std::hex << "got 0x" << Crc32(bmp.data(), bmp.size());
  }
}

TEST_F(GetBmpTest, Failures) {
  std::vector<std::uint8_t> good = MakePhotoMessage(42);
  std::vector<std::uint8_t> badMagic = good;
  badMagic[0] = 'X';
  std::vector<std::uint8_t> badChecksum = good;
  // Byte 500 is filler, so nothing but the checksum can notice the change.
  badChecksum[500] ^= 1;
  std::vector<std::uint8_t> shortFile(good.begin(), good.end() - 1);
  std::vector<std::uint8_t> longFile = good;
  longFile.push_back(0);
  // The expected codes separate a wrong suffix (-2), a file that cannot be opened (-3) and content
  // that does not decode (-4).
  struct Case {
    const char* what;
    std::vector<std::uint8_t> message;
    const char* name;
    int expected;
  } cases[] = {
      {"upper-case suffix", good, "ZP.WLT", 1},
      {"bitmap suffix", good, "zp.bmp.txt", -2},
      {"no suffix", good, "zpwlt", -2},
      {"suffix only in the folder", good, "x.wlt/zp", -2},
      {"bad magic", badMagic, "a.wlt", -4},
      {"bad checksum", badChecksum, "b.wlt", -4},
      {"one byte short", shortFile, "c.wlt", -4},
      {"one byte long", longFile, "d.wlt", -4},
      {"empty file", {}, "e.wlt", -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A bitmap left by the preceding case would otherwise count as output of this one.
    std::remove(BmpPath().c_str());
    EXPECT_EQ(Decode(c.message, c.name), c.expected);
    EXPECT_EQ(ReadAll(BmpPath()).empty(), c.expected != 1);
  }
  std::string missing = dir_.path() + "/missing.wlt";
  EXPECT_EQ(standins_.table.GetBmp(missing.data(), 2), -3);
  std::string folder = dir_.path() + "/folder.wlt";
  // Writing a file inside it is what creates the folder with the .wlt name.
  dir_.Write("folder.wlt/inside", "");
#if defined(_WIN32)
  EXPECT_EQ(standins_.table.GetBmp(folder.data(), 2), -3);  // a folder does not open as a file
#else
  EXPECT_EQ(standins_.table.GetBmp(folder.data(), 2), -4);  // opens, but reads nothing
#endif
  EXPECT_EQ(standins_.table.GetBmp(nullptr, 2), -3);
}

TEST_F(GetBmpTest, ModeMustNameTheKindOfPortTheReaderIsOn) {
  std::vector<std::uint8_t> good = MakePhotoMessage(7);
  EXPECT_EQ(Decode(good, "zp.wlt", 2), 1);  // the default reader is on USB
  EXPECT_EQ(Decode(good, "zp.wlt", 1), -6);
  // Mode 0 names neither kind of port, so it fails like a mismatch.
  EXPECT_EQ(Decode(good, "zp.wlt", 0), -6);
  // Adds a reader on a serial port, after which mode 1 has a match.
  Simulator::Instance().AttachReader(2, "serial");
  EXPECT_EQ(Decode(good, "zp.wlt", 1), 1);
}

TEST_F(GetBmpTest, ScriptedResultAndJournal) {
  Simulator& sim = Simulator::Instance();
  std::vector<std::uint8_t> good = MakePhotoMessage(9);
  // The scripted 0 replaces the decoding of a good message, so no bitmap appears. It applies to
  // one call; the last decode below works again.
  sim.ScriptResult("GetBmp", 0);
  EXPECT_EQ(Decode(good, "zp.wlt", 2), 0);
  EXPECT_TRUE(ReadAll(BmpPath()).empty());
  sim.ScriptResult("GetBmp", -6);
  EXPECT_EQ(Decode(good, "zp.wlt", 1), -6);
  EXPECT_EQ(Decode(good, "zp.wlt", 2), 1);
  // Scripted calls are journalled as well, each with port 0 and the mode as its argument.
  std::vector<Call> expected = {{"GetBmp", 0, {2}}, {"GetBmp", 0, {1}}, {"GetBmp", 0, {2}}};
  EXPECT_EQ(sim.Journal(), expected);
}

TEST(PhotoMessageTest, RoundTripAndLayout) {
  PortraitFeatures f = FeaturesFromSeed(1234);
  std::vector<std::uint8_t> message = EncodePhotoMessage(f);
  ASSERT_EQ(message.size(), 1024u);
  EXPECT_EQ(std::memcmp(message.data(), "SWLT", 4), 0);
  EXPECT_EQ(message[4], 1);
  EXPECT_EQ(message[5], 25);
  EXPECT_EQ(U32(message, 6), 1234u);
  // The checksum covers the 1020 bytes in front of it.
  EXPECT_EQ(U32(message, 1020), Crc32(message.data(), 1020));
  PortraitFeatures back;
  ASSERT_EQ(DecodePhotoMessage(message.data(), message.size(), &back), PhotoDecodeResult::kOk);
  EXPECT_EQ(std::memcmp(back.skin, f.skin, 3), 0);
  EXPECT_EQ(back.faceWidth, f.faceWidth);
  EXPECT_EQ(back.seed, 1234u);
  // The well-known check value of CRC-32.
  EXPECT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
}

TEST(PhotoMessageTest, DecoderRejectsDamageAndSurvivesAnyBytes) {
  // The size is right, so this shows that a null pointer is refused before it is read.
  EXPECT_EQ(DecodePhotoMessage(nullptr, 1024, nullptr), PhotoDecodeResult::kBadLength);
  std::vector<std::uint8_t> message = MakePhotoMessage(5);
  // The checksum is deliberately left stale: the version check must answer first.
  message[4] = 2;
  EXPECT_EQ(DecodePhotoMessage(message.data(), message.size(), nullptr),
            PhotoDecodeResult::kBadVersion);
  // Random bytes of every length around the message size, and single-byte damage anywhere.
  std::mt19937 rng(77);
  for (std::size_t size = 0; size <= 1100; size += 1) {
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    PortraitFeatures f;
    EXPECT_NE(DecodePhotoMessage(bytes.data(), bytes.size(), &f), PhotoDecodeResult::kOk);
  }
  std::vector<std::uint8_t> good = MakePhotoMessage(5);
  for (std::size_t at = 0; at < good.size(); ++at) {
    std::vector<std::uint8_t> damaged = good;
    // Flips one bit. The magic, version and count checks catch it in the first six bytes and the
    // checksum everywhere else, including inside the stored checksum.
    damaged[at] ^= 0x40;
    ASSERT_NE(DecodePhotoMessage(damaged.data(), damaged.size(), nullptr), PhotoDecodeResult::kOk)
        << at;
  }
}

TEST(PhotoMessageTest, AnyFeatureValuesRender) {
  PortraitFeatures f{};
  // All ones draws no glasses (255 % 4 is 3), while all zeros does, so both paths run.
  std::memset(&f, 0xFF, sizeof f);
  EXPECT_EQ(RenderPortraitBmp(f).size(), kPortraitFileSize);
  std::memset(&f, 0, sizeof f);
  EXPECT_EQ(RenderPortraitBmp(f).size(), kPortraitFileSize);
}

}  // namespace
}  // namespace sdtsim
