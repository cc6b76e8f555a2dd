// The journal keeps the latest calls only.
#include "sim/journal.h"

#include "gtest/gtest.h"

namespace sdtsim {
namespace {

TEST(CallJournalTest, KeepsTheLatestCallsInOrderAndStaysBounded) {
  CallJournal journal;
  const int total = 5 * static_cast<int>(CallJournal::kKeptCalls) + 7;
  for (int i = 0; i < total; ++i) {
    journal.Record({"SDT_StartFindIDCard", i, {0}});
    ASSERT_LE(journal.Calls().size(), 2 * CallJournal::kKeptCalls);
  }
  const std::vector<Call>& calls = journal.Calls();
  ASSERT_GE(calls.size(), CallJournal::kKeptCalls);
  // The latest calls, without a gap, the last one last.
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].port, total - static_cast<int>(calls.size()) + static_cast<int>(i));
  }
  journal.Clear();
  EXPECT_TRUE(journal.Calls().empty());
}

}  // namespace
}  // namespace sdtsim
