// CCardReader_SDT: construction, destruction and the registrar that creates the module's one
// reader at load and removes it at unload.
#include "plugin/cardlink_SDT.h"

#include <cstring>

CCardReader_SDT::CCardReader_SDT()
    : m_hSdtApi(nullptr),
      m_hWltRS(nullptr),
      m_openinif(0),
      m_tryFindCardCount(1),
      m_lastResult(kSdtSuccess),
      // Configuration defaults until the first initialisation reads them, so that nothing
      // reads an unset value.
      m_debug(0),
      m_tryFindCardDelay(300),
      m_readDelay(0) {
  std::memset(m_headFileName, 0, sizeof m_headFileName);
  ClearEntryTable();
  addFuncInfo(static_cast<IFunction*>(this));
  sdt_read::AddCardPresence(this);
}

CCardReader_SDT::~CCardReader_SDT() {
  sdt_read::RemoveCardPresence(this);
  removeFuncInfo(static_cast<IFunction*>(this));
  // The host's own terminate, called directly while the reader's operations are in force.
  IHardware::terminate();
}

void CCardReader_SDT::ClearEntryTable() { std::memset(&m_entries, 0, sizeof m_entries); }

// Owns the module's one reader from load to unload.
class REGISTER_SDT_ALL {
 public:
  REGISTER_SDT_ALL() : registered_(new CCardReader_SDT()) {
    CHardwareMgr::Instance()->addHardware(registered_);
  }

  virtual ~REGISTER_SDT_ALL() {
    CHardwareMgr::Instance()->removeHardware(registered_);
    if (registered_ != nullptr && registered_->isInitialized()) {
      registered_->terminate_impl();
      registered_->setInitialized(false);
    }
    delete registered_;
    registered_ = nullptr;
  }

  REGISTER_SDT_ALL(const REGISTER_SDT_ALL&) = delete;
  REGISTER_SDT_ALL& operator=(const REGISTER_SDT_ALL&) = delete;

 private:
  IHardware* registered_;
};

static REGISTER_SDT_ALL g_registerSdtAll;
