// Result codes and their operator texts.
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

#include "plugin/cardlink_SDT.h"
#include "plugin/conventions.h"

namespace {

struct ResultCodeRow {
  int code;
  int number;  // message number for translateCode
  const char* defaultText;
};

// In the order in which the table is filled (and translated).
constexpr ResultCodeRow kResultCodeRows[] = {
    {kSdtSuccess, 975, "操作成功"},
    {kSdtNoContent, 976, "证/卡中此项无内容"},
    {kSdtCardFound, 977, "寻找找证/卡成功"},
    {1, 978, "端口打开失败/端口尚未打开/端口号不合法"},
    {2, 979, "PC接收超时，在规定的时间内未接收到规定长度的数据"},
    {kSdtSamWantsReset, 980, "数据传输错误"},
    {5, 981, "该SAM_V串口不可用，只在SDT_GetCOMBaud时才有可能返回"},
    {16, 982, "接收业务终端数据的校验和错"},
    {17, 983, "接收业务终端数据的长度错"},
    {33, 984, "接收业务终端的命令错误，包括命令中的各种数值或逻辑搭配错误"},
    {35, 985, "越权操作"},
    {36, 986, "无法识别的错误"},
    {kSdtNoCard, 987, "寻找证/卡失败"},
    {129, 988, "选取证/卡失败"},
    {49, 989, "证/卡证认SAM_V失败"},
    {50, 990, "SAM_V认证证/卡失败"},
    {51, 991, "信息验证错误"},
    {64, 992, "无法识别的卡类型"},
    {65, 993, "读证/卡操作失败"},
    {71, 994, "取随机数失败"},
    {96, 995, "SAM_V自检失败，不能接收命令"},
    {102, 996, "SAM_V没经过授权,无法使用"},
    {sdt_device::kPhotoFileFailed, 998, "保存相片文件zp.wlt失败"},
    {0, 999, "调用sdtapi.dll错误"},
    {-1, 1000, "相片解码错误"},
    {-2, 1001, "wlt文件后缀错误"},
    {-3, 1002, "wlt文件打开错误"},
    {-4, 1003, "wlt文件格式错误"},
    {-6, 1005, "设备连接错误"},
    // The module's own codes beyond 241 come after every row above, so that a host's
    // translation service meets those rows in the order it always has. 242: the card's
    // messages were not parsed into the record; 243: another read holds the working folder;
    // 244: the photo of a read could not be filed; 245 and 246: cards recognised by their card
    // type but not read.
    {sdt_device::kParseFailed, 1014, "解析身份证信息失败"},
    {sdt_device::kWorkingFolderBusy, 1015, "未能独占相片工作目录（另一读卡正在使用）"},
    {sdt_device::kPhotoNotFiled, 1016, "相片未能存入img目录"},
    {sdt_device::kForeign2023Refused, 1017, "不支持2023年版外国人永久居留身份证"},
    {sdt_device::kCardTypeRefused, 1018, "不支持的证件类型"},
};
constexpr int kRowCount = sizeof kResultCodeRows / sizeof kResultCodeRows[0];
static_assert(kRowCount == 34, "the result-code table has 34 rows");

constexpr int kFallbackNumber = 1013;
constexpr char kFallbackText[] = "未知错误";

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
    g_table[i].text =
        sdt_conventions::OperatorText(kResultCodeRows[i].number, kResultCodeRows[i].defaultText);
  }
  std::sort(g_table.begin(), g_table.end(),
            [](const CodeText& a, const CodeText& b) { return a.code < b.code; });
}

}  // namespace

const char* CCardReader_SDT::GetErrorInfo(int code) {
  std::call_once(g_tableOnce, BuildTable);
  auto found = std::lower_bound(g_table.begin(), g_table.end(), code,
                                [](const CodeText& row, int wanted) { return row.code < wanted; });
  if (found != g_table.end() && found->code == code) return found->text.c_str();
  std::call_once(g_fallbackOnce, [] {
    g_fallback = sdt_conventions::OperatorText(kFallbackNumber, kFallbackText);
  });
  return g_fallback.c_str();
}

const char* CCardReader_SDT::GetLastError() { return GetErrorInfo(m_lastResult); }
