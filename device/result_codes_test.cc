// Result-code texts: the table, its translation once per process, and concurrent first use.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "tests/support/reader_fixture.h"

namespace {

using testsupport::Gbk;

class ResultCodesTest : public ReaderFixture {};

TEST_F(ResultCodesTest, DefaultTextsWithoutTranslation) {
  EXPECT_EQ(Gbk("操作成功"), reader->GetErrorInfo(144));
  EXPECT_EQ(Gbk("寻找找证/卡成功"), reader->GetErrorInfo(159));
  EXPECT_EQ(Gbk("保存相片文件zp.wlt失败"), reader->GetErrorInfo(241));
  EXPECT_EQ(Gbk("解析身份证信息失败"), reader->GetErrorInfo(242));
  EXPECT_EQ(Gbk("不支持2023年版外国人永久居留身份证"), reader->GetErrorInfo(245));
  EXPECT_EQ(Gbk("不支持的证件类型"), reader->GetErrorInfo(246));
  EXPECT_EQ(Gbk("设备连接错误"), reader->GetErrorInfo(-6));
  EXPECT_EQ(Gbk("调用sdtapi.dll错误"), reader->GetErrorInfo(0));
  EXPECT_STREQ(reader->GetErrorInfo(144), reader->GetLastError());
  const char* unknown = reader->GetErrorInfo(4);
  EXPECT_EQ(Gbk("未知错误"), unknown);
  EXPECT_EQ(unknown, reader->GetErrorInfo(130));
  EXPECT_EQ(unknown, reader->GetErrorInfo(-7));
  EXPECT_EQ(reader->GetErrorInfo(3), reader->GetErrorInfo(3));
  EXPECT_TRUE(translations().empty());
}

TEST_F(ResultCodesTest, TranslationOnceInTableOrderThenOnlyTheFallback) {
  g_enableTranslate = 1;
  reader->GetErrorInfo(128);
  const std::vector<int> numbers = {975,  976, 977,  978,  979,  980,  981,  982,  983,
                                    984,  985, 986,  987,  988,  989,  990,  991,  992,
                                    993,  994, 995,  996,  998,  1014, 1015, 1016, 1017,
                                    1018, 999, 1000, 1001, 1002, 1003, 1005};
  std::vector<TranslateCall> calls = translations();
  ASSERT_EQ(numbers.size(), calls.size());
  for (size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_EQ(numbers[i], calls[i].number);
    EXPECT_EQ(".\\cardlink_SDT", calls[i].key);
  }
  EXPECT_EQ(Gbk("操作成功"), calls[0].text);
  reader->GetErrorInfo(144);
  reader->GetErrorInfo(-6);
  EXPECT_EQ(numbers.size(), translations().size());
  reader->GetErrorInfo(4);
  reader->GetErrorInfo(5000);
  ASSERT_EQ(numbers.size() + 1, translations().size());
  EXPECT_EQ(1013, translations().back().number);
  g_enableTranslate = 0;
}

TEST_F(ResultCodesTest, LaterTranslationChangesNoStoredText) {
  testsupport::ScratchDir dir;
  std::string file = dir.Write("cat.ini", "[.\\cardlink_SDT]\n975 = OK\n1013 = unknown\n");
  ASSERT_TRUE(HostSettings::SetTranslationCatalogue(file));
  EXPECT_EQ(Gbk("操作成功"), reader->GetErrorInfo(144));
  g_enableTranslate = 1;
  EXPECT_EQ(Gbk("操作成功"), reader->GetErrorInfo(144));
  // The fallback is made at its own first use, under the settings then in force.
  EXPECT_STREQ("unknown", reader->GetErrorInfo(4));
  g_enableTranslate = 0;
}

TEST_F(ResultCodesTest, FirstLookupsOnEightThreadsBuildTheTableOnce) {
  g_enableTranslate = 1;
  std::atomic<bool> go{false};
  std::vector<const char*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) std::this_thread::yield();
      seen[i] = reader->GetErrorInfo(i % 2 ? 144 : 4);
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  g_enableTranslate = 0;
  EXPECT_EQ(35u, translations().size());  // 34 rows and the fallback, each once
  std::set<const char*> distinct(seen.begin(), seen.end());
  EXPECT_EQ(2u, distinct.size());
}

}  // namespace
