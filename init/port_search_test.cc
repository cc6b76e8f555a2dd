// The order in which an initialisation tries the ports and the port it takes, without a
// reader: the ports that answer and those claimed by other devices are the case's.
#include "init/port_search.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(PortSearchTest, TriesThePortsInOrderAndTakesTheFirstFreeOneThatAnswers) {
  struct Case {
    const char* name;
    int fix;
    int start;
    bool retry;
    std::set<int> answering;
    std::set<int> claimed;
    bool found;
    int port;           // when found
    int configPort;     // with a fixed port
    size_t triedCount;  // how many ports were tried
    int lastTried;
  };
  const std::vector<Case> cases = {
      {"the first USB port", -1, -1, false, {1001, 1002, 3}, {}, true, 1001, 0, 1, 1001},
      {"a claimed USB port is skipped",
       -1,
       -1,
       false,
       {1001, 1002},
       {1001},
       true,
       1002,
       0,
       1,
       1002},
      {"serial from the start after every USB port",
       -1,
       3,
       false,
       {2, 5},
       {},
       true,
       5,
       0,
       16 + 3,
       5},
      {"a start outside 1..16 is 1", -1, 17, false, {2}, {}, true, 2, 0, 16 + 2, 2},
      {"none answers", -1, -1, false, {}, {}, false, 0, 0, 32, 16},
      {"the fixed port", 4, -1, false, {4, 1001}, {}, true, 4, 4, 1, 4},
      {"a fixed port that does not answer, retried as USB",
       4,
       -1,
       true,
       {1004},
       {},
       true,
       1004,
       1004,
       2,
       1004},
      {"a fixed port that does not answer, no retry", 4, -1, false, {1004}, {}, false, 0, 4, 1, 4},
      {"a claimed fixed port is not tried", 1004, -1, true, {1004, 4}, {1004}, true, 4, 4, 1, 4},
      {"a fixed port outside the numbering is never tried",
       17,
       -1,
       true,
       {17, 1017},
       {},
       false,
       0,
       17,
       0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> tried;
    int retryAsked = 0;
    sdt_init::PortSearch search;
    search.fix = c.fix;
    search.start = c.start;
    search.retryOtherKind = [&] {
      ++retryAsked;
      return c.retry;
    };
    search.claimed = [&](int port) { return c.claimed.count(port) != 0; };
    search.answers = [&](int port) {
      tried.push_back(port);
      return c.answering.count(port) != 0;
    };
    const sdt_init::PortFound found = sdt_init::SearchPort(search);
    EXPECT_EQ(found.found, c.found);
    if (c.found) {
      EXPECT_EQ(found.port, c.port);
    }
    EXPECT_EQ(found.fixed, c.fix != -1);
    if (c.fix != -1) {
      EXPECT_EQ(found.configPort, c.configPort);
      // The retry setting is read once for a fixed port, whatever the first try gave.
      EXPECT_EQ(retryAsked, 1);
    } else {
      EXPECT_EQ(retryAsked, 0);
    }
    EXPECT_EQ(tried.size(), c.triedCount);
    if (!tried.empty()) {
      EXPECT_EQ(tried.back(), c.lastTried);
    }
  }
}

}  // namespace
