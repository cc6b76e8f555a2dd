// The module's operator texts.
#include "device/module_texts.h"

#include <initializer_list>

#include "device/result_codes.h"
#include "vendor/sdtapi.h"

namespace sdt_texts {

const Message kLibrariesNotLoaded = {87, "加载标准身份证阅读器模块失败！"};
const Message kNoPortQuestion = {
    245,
    "打开二代身份证读卡器失败，请检查设备是否连接到电脑并正确安装驱动。打开端口/"
    "获取设备标志失败(配置文件=%s)。下次是否继续提示？"};
const Message kNoDeviceIdQuestion = {
    262,
    "打开二代身份证读卡器失败，请检查设备是否连接到电脑并正确安装驱动。获取设备标志失败("
    "配置文件=%s)。下次是否继续提示？"};
const Message kCardTypeUnsupported = {419, "指定的硬件不支持这种卡类型！"};
const Message kReadFailed = {489, "二代身份证读卡器读卡失败，请插入证件或者取出证件再重新插入！"};
const Message kIcNumberFailed = {553, "读取身份证的IC卡号失败！"};
const Message kUnknownCode = {1013, "未知错误"};

// constexpr, so that a row too few is found when it is built.
constexpr ResultCodeRow kResultCodeRows[kResultCodeRowCount] = {
    {kSdtSuccess, {975, "操作成功"}},
    {kSdtNoContent, {976, "证/卡中此项无内容"}},
    {kSdtCardFound, {977, "寻找找证/卡成功"}},
    {1, {978, "端口打开失败/端口尚未打开/端口号不合法"}},
    {2, {979, "PC接收超时，在规定的时间内未接收到规定长度的数据"}},
    {kSdtSamWantsReset, {980, "数据传输错误"}},
    {5, {981, "该SAM_V串口不可用，只在SDT_GetCOMBaud时才有可能返回"}},
    {16, {982, "接收业务终端数据的校验和错"}},
    {17, {983, "接收业务终端数据的长度错"}},
    {33, {984, "接收业务终端的命令错误，包括命令中的各种数值或逻辑搭配错误"}},
    {35, {985, "越权操作"}},
    {36, {986, "无法识别的错误"}},
    {kSdtNoCard, {987, "寻找证/卡失败"}},
    {129, {988, "选取证/卡失败"}},
    {49, {989, "证/卡证认SAM_V失败"}},
    {50, {990, "SAM_V认证证/卡失败"}},
    {51, {991, "信息验证错误"}},
    {64, {992, "无法识别的卡类型"}},
    {65, {993, "读证/卡操作失败"}},
    {71, {994, "取随机数失败"}},
    {96, {995, "SAM_V自检失败，不能接收命令"}},
    {102, {996, "SAM_V没经过授权,无法使用"}},
    {sdt_device::kPhotoFileFailed, {998, "保存相片文件zp.wlt失败"}},
    {0, {999, "调用sdtapi.dll错误"}},
    {-1, {1000, "相片解码错误"}},
    {-2, {1001, "wlt文件后缀错误"}},
    {-3, {1002, "wlt文件打开错误"}},
    {-4, {1003, "wlt文件格式错误"}},
    {-6, {1005, "设备连接错误"}},
    // The module's own codes beyond 241 come after every row above, so that a host's
    // translation service meets those rows in the order it always has. 242: the card's
    // messages were not parsed into the record; 243: another read holds the working folder;
    // 244: the photo of a read could not be filed; 245 and 246: cards recognised by their card
    // type but not read.
    {sdt_device::kParseFailed, {1014, "解析身份证信息失败"}},
    {sdt_device::kWorkingFolderBusy, {1015, "未能独占相片工作目录（另一读卡正在使用）"}},
    {sdt_device::kPhotoNotFiled, {1016, "相片未能存入img目录"}},
    {sdt_device::kForeign2023Refused, {1017, "不支持2023年版外国人永久居留身份证"}},
    {sdt_device::kCardTypeRefused, {1018, "不支持的证件类型"}},
};
static_assert(kResultCodeRows[kResultCodeRowCount - 1].message.number != 0,
              "every row of the result-code table filled");

const Message* MessageOf(int number) {
  for (const Message* message :
       {&kLibrariesNotLoaded, &kNoPortQuestion, &kNoDeviceIdQuestion, &kCardTypeUnsupported,
        &kReadFailed, &kIcNumberFailed, &kUnknownCode}) {
    if (message->number == number) return message;
  }
  for (const ResultCodeRow& row : kResultCodeRows) {
    if (row.message.number == number) return &row.message;
  }
  return nullptr;
}

}  // namespace sdt_texts
