// Identity, capability and health queries of the reader.
#include <string>

#include "host/utility.h"
#include "plugin/cardlink_SDT.h"
#include "plugin/conventions.h"
#include "plugin/head_file_name.h"

HW_READER_TYPE CCardReader_SDT::getHardwareType() { return HW_READER_2ND_ID_CARD; }

// The host's getDeviceDir is not a const operation, though it changes nothing: it is called on
// the reader as the device it is.
std::string CCardReader_SDT::getHardwareName() const {
  return const_cast<CCardReader_SDT*>(this)->getDeviceDir();
}

std::map<HW_CARD_TYPE, std::string> CCardReader_SDT::getSupportedCardType() {
  return {{HW_CARD_2ND_ID, getCardName(HW_CARD_2ND_ID)}};
}

bool CCardReader_SDT::isFunctionEnabled(HW_FUNCTION function) {
  return function == HW_FUNCTION_READ;
}

// The identifier in the information map, as a direct read of the map gives it: a missing
// entry reads as empty and is left in the map as an empty entry. An identifier is a C text, so
// the one-NUL default can only come back when the entry is missing.
std::string CCardReader_SDT::StoredDeviceId() {
  static const std::string kMissing(1, '\0');
  std::string stored = getInfo(sdt_conventions::kDeviceUniqueIdKey, kMissing);
  if (stored != kMissing) return stored;
  addInfo(sdt_conventions::kDeviceUniqueIdKey, "");
  return std::string();
}

int CCardReader_SDT::check() {
  std::string id = getDeviceUniqueID(true);
  if (!id.empty()) {
    UpdateLastSuccessTime(nullptr);
    addInfo("error", "0");
    return 0;
  }
  RQLogPool* pool = RQLogPool::Instance();
  RQLoggerBase& logger = pool->AllocLogger();
  logger.open(1, 2, sdt_conventions::kSourceKey, 316);
  logger.write("check found device is invalid, id = ")
      << StoredDeviceId() << ", dir=" << getDeviceDir() << std::endl;
  logger.commit();
  addInfo("error", "1");
  pool->FreeLogger(&logger);
  return -1;
}

std::string CCardReader_SDT::getTotalFileName() const { return std::string(); }

void CCardReader_SDT::SetHeadFileName(const std::string& name) {
  sdt_plugin::StoreHeadFileName(m_headFileName, sizeof m_headFileName, name);
}

std::string CCardReader_SDT::getHeadFileName() const {
  return sdt_plugin::LoadHeadFileName(m_headFileName, sizeof m_headFileName);
}

bool CCardReader_SDT::scanImg(const char*) { return false; }

std::string getVer_sdt() { return "cardlink_SDT 1.0.0 (" __DATE__ ")"; }
