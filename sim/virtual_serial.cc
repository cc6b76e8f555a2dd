// The virtual reader on a pseudo-terminal for the direct serial reads.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "sim/sim.h"

namespace sdtsim {

namespace {

constexpr std::uint8_t kStart = 0xAA;
constexpr std::uint8_t kEnd = 0xBB;
// Run cuts the input into pieces of this size, and both requests below fill it exactly. Their
// seventh byte is the xor of bytes 1 to 5: 00^03^26^26^00 = 03 for the first, 00^03^25^26^00 = 00
// for the second.
constexpr std::size_t kFrameSize = 8;
constexpr std::uint8_t kSerialFrame[kFrameSize] = {0xAA, 0x00, 0x03, 0x26, 0x26, 0x00, 0x03, 0xBB};
constexpr std::uint8_t kIcFrame[kFrameSize] = {0xAA, 0x00, 0x03, 0x25, 0x26, 0x00, 0x00, 0xBB};
// Status when the card does not fit the request (none, or of the other kind).
constexpr std::uint8_t kNoFittingCard = 0x80;
// Status of a scripted bad reply.
constexpr std::uint8_t kFaultStatus = 0x01;
constexpr std::uint8_t kIcCardType = 0x01;
// The longest single wait in the loops of Run and WriteAll, so it bounds how late the thread
// notices `stop`.
constexpr int kPollMilliseconds = 20;

// Raw mode passes binary frames unchanged. In a terminal's usual mode the line discipline would
// act on some bytes, such as the 03 in both requests, which is the interrupt character, and would
// echo input.
bool SetRaw(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return false;
  cfmakeraw(&tio);
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

// AA, length (2 bytes: the bytes between it and the check), payload, check (xor of length
// and payload), BB.
std::vector<std::uint8_t> Frame(const std::vector<std::uint8_t>& payload) {
  // A payload of 9 bytes gives the length 00 09; two bytes can count up to 65535.
  std::vector<std::uint8_t> reply = {kStart, static_cast<std::uint8_t>(payload.size() >> 8),
                                     static_cast<std::uint8_t>(payload.size() & 0xFF)};
  reply.insert(reply.end(), payload.begin(), payload.end());
  std::uint8_t check = 0;
  // Starts at 1 because the start byte is outside the check. For the payload 00 01 09 00 00 00 the
  // result is 00^06^00^01^09 = 0E.
  for (std::size_t i = 1; i < reply.size(); ++i) check ^= reply[i];
  reply.push_back(check);
  reply.push_back(kEnd);
  return reply;
}

}  // namespace

// One thread owns the traffic: Run collects bytes from the master side, cuts out frames, records
// them, and sends back what Reply builds from the simulator's current card. `mutex` guards `fault`
// and `requests`, which callers use while the thread runs. The descriptors and `slavePath` need no
// lock between Start and Stop, since they are set before the thread starts and closed after it is
// joined.
struct VirtualSerialReader::Impl {
  int port;
  int master = -1;
  int slave = -1;
  std::string slavePath;
  std::thread thread;
  std::atomic<bool> stop{false};
  mutable std::mutex mutex;
  Fault fault = Fault::kNone;
  std::vector<std::vector<std::uint8_t>> requests;

  // Builds a correct reply first and then damages it as `fault` asks, so a fault applies to either
  // kind of request. An empty result means that nothing is sent.
  std::vector<std::uint8_t> Reply(const std::uint8_t* frame) {
    Card card;
    // Looked up for each request, so a card placed or removed between two requests shows in the
    // next reply.
    bool hasCard = Simulator::Instance().CardOf(port, &card);
    std::vector<std::uint8_t> payload;
    if (std::memcmp(frame, kSerialFrame, kFrameSize) == 0) {
      bool fits = hasCard && card.kind == Card::Kind::kIdentity;
      payload.push_back(fits ? 0 : kNoFittingCard);
      // Zeros stand in for the number when the card does not fit, so the reply keeps its full
      // length.
      for (std::uint8_t byte : card.serial) payload.push_back(fits ? byte : 0);
    } else if (std::memcmp(frame, kIcFrame, kFrameSize) == 0) {
      bool fits = hasCard && card.kind == Card::Kind::kIc;
      std::uint32_t number = fits ? card.icNumber : 0;
      payload.push_back(fits ? 0 : kNoFittingCard);
      payload.push_back(kIcCardType);
      // Lowest byte first: 0x04030201 is sent as 01 02 03 04.
      for (int i = 0; i < 4; ++i) payload.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
    } else {
      return {};  // not a request this reader knows: no answer
    }
    std::vector<std::uint8_t> reply = Frame(payload);
    std::lock_guard<std::mutex> lock(mutex);
    switch (fault) {
      case Fault::kNone:
        break;
      case Fault::kShortReply:
        reply.pop_back();
        break;
      case Fault::kBadStatus:
        // The check was computed before this change and no longer matches: with IC number 9 it
        // stays 0E, while the altered bytes xor to 0F.
        reply[3] = kFaultStatus;
        break;
      case Fault::kBadStart:
        reply.front() = 0x55;
        break;
      case Fault::kBadEnd:
        reply.back() = 0x00;
        break;
      case Fault::kNoReply:
        reply.clear();
        break;
    }
    return reply;
  }

  // The master is non-blocking, so a write may take part of the bytes or none. The loop carries on
  // from `done`, waits for room when there is none, and gives up on another error or on `stop`.
  void WriteAll(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size() && !stop) {
      ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      } else {
        pollfd out{master, POLLOUT, 0};
        poll(&out, 1, kPollMilliseconds);
      }
    }
  }

  void Run() {
    std::vector<std::uint8_t> pending;
    while (!stop) {
      pollfd in{master, POLLIN, 0};
      int ready = poll(&in, 1, kPollMilliseconds);
      // A timeout or an interrupted poll only leads back to the test of `stop`.
      if (ready <= 0) continue;
      if ((in.revents & POLLIN) == 0) {
        // Hung up (cannot happen while we hold the slave open); avoid a busy loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
        continue;
      }
      std::uint8_t buffer[256];
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) continue;
      pending.insert(pending.end(), buffer, buffer + n);
      // Frames start with AA; bytes before one are line noise.
      while (!pending.empty()) {
        if (pending.front() != kStart) {
          pending.erase(pending.begin());
          continue;
        }
        // The rest of the frame may come with a later read, so the partial one stays in `pending`.
        if (pending.size() < kFrameSize) break;
        std::vector<std::uint8_t> frame(pending.begin(), pending.begin() + kFrameSize);
        pending.erase(pending.begin(), pending.begin() + kFrameSize);
        {
          // Recorded before the answer goes out, so a host that has its reply also finds its
          // request in Requests(), as do frames that get no answer. The lock ends with this block
          // because Reply takes the same non-recursive mutex.
          std::lock_guard<std::mutex> lock(mutex);
          requests.push_back(frame);
        }
        WriteAll(Reply(frame.data()));
      }
    }
  }

  void Close() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
    // Resetting to -1 lets Close run again without closing a descriptor number that has since been
    // reused.
    slave = master = -1;
  }
};

VirtualSerialReader::VirtualSerialReader(int port) : impl_(new Impl) { impl_->port = port; }

VirtualSerialReader::~VirtualSerialReader() { Stop(); }

// Returns true at once when already running. On failure both descriptors are closed again, so a
// later call can retry.
bool VirtualSerialReader::Start() {
  Impl& d = *impl_;
  if (d.thread.joinable()) return true;
  d.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  char name[128] = {0};
  // The order matters: the slave must be granted and unlocked before it can be opened by the name
  // that ptsname_r gives.
  if (d.master < 0 || grantpt(d.master) != 0 || unlockpt(d.master) != 0 ||
      ptsname_r(d.master, name, sizeof name) != 0 || !SetRaw(d.master)) {
    d.Close();
    return false;
  }
  // Holding the slave open keeps the line up while the host opens and closes its own side.
  d.slave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (d.slave < 0 || !SetRaw(d.slave)) {
    d.Close();
    return false;
  }
  d.slavePath = name;
  // Cleared before the thread exists; after an earlier Stop, Run would otherwise return
  // immediately.
  d.stop = false;
  d.thread = std::thread([&d] { d.Run(); });
  return true;
}

void VirtualSerialReader::Stop() {
  Impl& d = *impl_;
  d.stop = true;
  // Joined before Close, so the thread never polls or writes a closed descriptor.
  if (d.thread.joinable()) d.thread.join();
  d.Close();
}

// Empty before the first successful Start; after Stop it still holds the last name.
std::string VirtualSerialReader::SlavePath() const { return impl_->slavePath; }

// Stays in force for every later reply until it is set again.
void VirtualSerialReader::SetFault(Fault fault) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->fault = fault;
}

// Returns a copy taken under the lock. The list is not cleared by Stop or Start.
std::vector<std::vector<std::uint8_t>> VirtualSerialReader::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->requests;
}

}  // namespace sdtsim
