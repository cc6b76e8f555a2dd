// RQSyncCom against a pseudo-terminal pair: the test holds the master, the port the slave.
#include "host/sync_com.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/host_settings.h"

namespace {

// Exercises the serial port without hardware. The fixture creates the pseudo-terminal and maps
// port 3 to its slave path; a test then opens an RQSyncCom on that port and plays the device
// through the master. The two tests outside the fixture cover a missing device and the
// number-to-path mapping. Device mappings live in HostSettings rather than in the port object, so
// they must be reset between tests.
constexpr int kPort = 3;

class PtyPair : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    // The slave can be opened only after grantpt and unlockpt, so both precede the mapping that
    // com.open relies on.
    ASSERT_EQ(unlockpt(master_), 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(master_, &raw), 0);
    // Without raw mode the terminal layer could echo or translate bytes, and the binary
    // comparisons would fail.
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(master_, TCSANOW, &raw), 0);
    HostSettings::SetSerialDevice(kPort, ptsname(master_));
  }
  void TearDown() override {
    HostSettings::ResetAll();
    // TearDown also runs after a failed SetUp, when master_ may still be -1.
    if (master_ >= 0) ::close(master_);
  }

  // Reads from the master until `count` bytes came or a second passed.
  std::vector<unsigned char> ReadMaster(size_t count) {
    std::vector<unsigned char> bytes;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd waiting{master_, POLLIN, 0};
      // Slices of 100 ms let the loop recheck its deadline; on expiry the bytes so far are
      // returned, and the caller's comparison reports the shortfall.
      if (poll(&waiting, 1, 100) <= 0) continue;
      unsigned char chunk[256];
      ssize_t got = ::read(master_, chunk, sizeof chunk);
      if (got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
  }

  int master_ = -1;
};

TEST_F(PtyPair, FrameGoesOutAndReplyComesBack) {
  RQSyncCom com;
  ASSERT_EQ(com.open(kPort, 115200, 8, 0, 0), 0);
  const unsigned char frame[8] = {0xAA, 0xAA, 0xAA, 0x96, 0x69, 0x00, 0x03, 0x20};
  ASSERT_EQ(com.send(frame, sizeof frame), 8);
  std::vector<unsigned char> sent = ReadMaster(8);
  EXPECT_EQ(sent, std::vector<unsigned char>(frame, frame + 8));

  // The reply arrives in two pieces with a short gap: recv collects both.
  const unsigned char first[] = {0xAA, 0xAA, 0xAA, 0x96, 0x69};
  const unsigned char second[] = {0x00, 0x04, 0x00, 0x00, 0x90};
  // The thread captures the arrays by reference, so it must be joined before they go out of scope.
  std::thread replier([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(::write(master_, first, sizeof first), 5);
    // 20 ms stays inside the 50 ms quiet window, as the 100 ms above stays inside the 500 ms
    // first-byte wait; longer gaps would split the reply or time out.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(::write(master_, second, sizeof second), 5);
  });
  unsigned char buffer[1024];
  int got = com.recv(buffer, sizeof buffer);
  // Joined before the assertion: an early return with the thread still joinable would terminate
  // the process.
  replier.join();
  ASSERT_EQ(got, 10);
  EXPECT_EQ(buffer[4], 0x69);
  EXPECT_EQ(buffer[9], 0x90);
  EXPECT_EQ(com.close(), 0);
  EXPECT_LT(com.recv(buffer, sizeof buffer), 0);  // closed
}

TEST_F(PtyPair, RecvTimesOutWithZero) {
  RQSyncCom com;
  ASSERT_EQ(com.open(kPort, 9600, 8, 0, 0), 0);
  unsigned char buffer[16];
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(com.recv(buffer, sizeof buffer), 0);
  auto waited = std::chrono::steady_clock::now() - start;
  // The bounds are loose around the nominal 500 ms, to allow for timer rounding below and a busy
  // machine above.
  EXPECT_GE(waited, std::chrono::milliseconds(450));
  EXPECT_LT(waited, std::chrono::milliseconds(2000));
}

TEST_F(PtyPair, RecvStopsWhenTheBufferIsFull) {
  RQSyncCom com;
  ASSERT_EQ(com.open(kPort, 115200, 8, 0, 0), 0);
  const unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(::write(master_, bytes, sizeof bytes), 6);
  unsigned char buffer[4];
  EXPECT_EQ(com.recv(buffer, sizeof buffer), 4);
  // The first call stopped at 4 of 6 bytes; the other two stayed queued, so 5 and 6 land in
  // buffer[0] and buffer[1].
  EXPECT_EQ(com.recv(buffer, sizeof buffer), 2);
  EXPECT_EQ(buffer[1], 6);
}

TEST_F(PtyPair, RefusesAnUnknownBaudRate) {
  RQSyncCom com;
  // The port is mapped to a working device, so only the rate can cause this failure.
  EXPECT_LT(com.open(kPort, 12345, 8, 0, 0), 0);
}

TEST(SyncCom, MissingDeviceFailsToOpen) {
  HostSettings::SetSerialDevice(7, "/dev/cardlink-no-such-device");
  RQSyncCom com;
  EXPECT_LT(com.open(7, 115200, 8, 0, 0), 0);
  unsigned char byte = 0;
  // A failed open leaves no descriptor, so send must refuse too.
  EXPECT_LT(com.send(&byte, 1), 0);
  HostSettings::ResetAll();
}

TEST(SyncCom, MapsPortNumbersToDevices) {
  EXPECT_EQ(RQSyncCom::DevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(RQSyncCom::DevicePath(16), "/dev/ttyS15");
  EXPECT_EQ(RQSyncCom::DevicePath(1001), "/dev/ttyUSB0");
  EXPECT_EQ(RQSyncCom::DevicePath(1016), "/dev/ttyUSB15");
  EXPECT_EQ(RQSyncCom::DevicePath(0), "");
  HostSettings::SetSerialDevice(1001, "/dev/pts/77");
  EXPECT_EQ(RQSyncCom::DevicePath(1001), "/dev/pts/77");
  HostSettings::SetSerialDevice(1001, "");
  EXPECT_EQ(RQSyncCom::DevicePath(1001), "/dev/ttyUSB0");
}

}  // namespace
