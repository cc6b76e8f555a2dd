// Result codes and their operator texts (the rows: device/module_texts.cc).
//
// One table for the whole process: built on the first lookup, exactly once even when first
// lookups meet on several threads, each text worked out by the operator-text rule when it is
// stored. The fallback text for codes that the table does not hold is made at its own first
// use. Both live in static storage until the module is unloaded and are handed out by
// pointer, so a lookup after the first allocates nothing and translates nothing.
#include "device/result_codes.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string>

#include "device/module_texts.h"
#include "plugin/cardlink_SDT.h"
#include "plugin/conventions.h"

namespace {

using sdt_texts::kResultCodeRows;
constexpr int kRowCount = static_cast<int>(sdt_texts::kResultCodeRowCount);
static_assert(kRowCount == 34, "the result-code table has 34 rows");

struct CodeText {
  int code;
  std::string text;
};

// Sorted by code once built; looked up by binary search.
std::array<CodeText, kRowCount> g_table;
std::once_flag g_tableOnce;
std::string g_fallback;
std::once_flag g_fallbackOnce;

void BuildTable() {
  for (int i = 0; i < kRowCount; ++i) {
    g_table[i].code = kResultCodeRows[i].code;
    const sdt_texts::Message& message = kResultCodeRows[i].message;
    g_table[i].text = sdt_conventions::OperatorText(message.number, message.defaultText);
  }
  std::sort(g_table.begin(), g_table.end(),
            [](const CodeText& a, const CodeText& b) { return a.code < b.code; });
}

}  // namespace

namespace sdt_device {

const char* ResultText(int code) {
  std::call_once(g_tableOnce, BuildTable);
  auto found = std::lower_bound(g_table.begin(), g_table.end(), code,
                                [](const CodeText& row, int wanted) { return row.code < wanted; });
  if (found != g_table.end() && found->code == code) return found->text.c_str();
  std::call_once(g_fallbackOnce, [] {
    g_fallback = sdt_conventions::OperatorText(sdt_texts::kUnknownCode.number,
                                               sdt_texts::kUnknownCode.defaultText);
  });
  return g_fallback.c_str();
}

}  // namespace sdt_device

const char* CCardReader_SDT::GetErrorInfo(int code) { return sdt_device::ResultText(code); }

const char* CCardReader_SDT::GetLastError() { return GetErrorInfo(m_lastResult); }
