// Result-code texts: the table, its translation once per process, and concurrent first use.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <string>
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

// One documented row of the table: its code, message number and default text (UTF-8).
struct DocumentedRow {
  int code;
  int number;
  std::string text;
};

// The rows of testdata/result_code_rows.txt, "| code | hex | "text" | N | meaning |", in order.
std::vector<DocumentedRow> DocumentedRows() {
  static const char kRows[] =
#include "result_code_rows.inc"
      ;
  std::vector<DocumentedRow> rows;
  std::istringstream lines(kRows);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::istringstream row(line);
    std::string cell;
    while (std::getline(row, cell, '|')) {
      const size_t begin = cell.find_first_not_of(' ');
      const size_t end = cell.find_last_not_of(' ');
      cells.push_back(begin == std::string::npos ? "" : cell.substr(begin, end - begin + 1));
    }
    // cells[0] is what precedes the first bar; a row begins with its code, which may be
    // negative (the heading and the rule below it do not).
    if (cells.size() < 6) continue;
    const std::string& code = cells[1];
    const size_t digits = code.size() > 1 && code[0] == '-' ? 1 : 0;
    if (code.size() == digits ||
        code.find_first_not_of("0123456789", digits) != std::string::npos) {
      continue;
    }
    std::string text = cells[3];
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      text = text.substr(1, text.size() - 2);
    }
    rows.push_back({std::stoi(cells[1]), std::stoi(cells[4]), text});
  }
  return rows;
}

// A host's translation catalogue is numbered by the documented rows, and its translation
// service meets them in their order on the first lookup: the module's own codes beyond 241
// come only after the last of them.
TEST_F(ResultCodesTest, TranslationOnceInTableOrderThenOnlyTheFallback) {
  const std::vector<DocumentedRow> documented = DocumentedRows();
  ASSERT_EQ(documented.size(), 29u);
  g_enableTranslate = 1;
  reader->GetErrorInfo(128);
  std::vector<TranslateCall> calls = translations();
  const std::vector<int> ownNumbers = {1014, 1015, 1016, 1017, 1018};
  ASSERT_EQ(documented.size() + ownNumbers.size(), calls.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(".\\cardlink_SDT", calls[i].key);
    if (i < documented.size()) {
      EXPECT_EQ(documented[i].number, calls[i].number) << "row " << i;
      EXPECT_EQ(Gbk(documented[i].text), calls[i].text) << "row " << i;
    } else {
      EXPECT_EQ(ownNumbers[i - documented.size()], calls[i].number) << "row " << i;
    }
  }
  reader->GetErrorInfo(144);
  reader->GetErrorInfo(-6);
  EXPECT_EQ(calls.size(), translations().size());
  reader->GetErrorInfo(4);
  reader->GetErrorInfo(5000);
  ASSERT_EQ(calls.size() + 1, translations().size());
  EXPECT_EQ(1013, translations().back().number);
  g_enableTranslate = 0;
}

// Untranslated, every documented code gives its documented text.
TEST_F(ResultCodesTest, DocumentedCodesGiveTheirDefaultTexts) {
  for (const DocumentedRow& row : DocumentedRows()) {
    EXPECT_EQ(Gbk(row.text), reader->GetErrorInfo(row.code)) << row.code;
  }
  EXPECT_TRUE(translations().empty());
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
