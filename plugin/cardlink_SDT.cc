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
    if (registered_ == nullptr) return;
    // A read on another thread ends before the reader is terminated and deleted, waited for as
    // a termination waits. One that outlasts the wait is left the reader and its libraries:
    // neither is terminated nor deleted under it.
    bool unused = false;
    {
      sdt_plugin::UseGate::Ownership owner(&static_cast<CCardReader_SDT*>(registered_)->m_useGate,
                                           sdt_plugin::kOwnWaitMs);
      unused = owner.owned();
      if (unused && registered_->isInitialized()) {
        registered_->terminate_impl();
        registered_->setInitialized(false);
      }
    }
    if (unused) delete registered_;
    registered_ = nullptr;
  }

  REGISTER_SDT_ALL(const REGISTER_SDT_ALL&) = delete;
  REGISTER_SDT_ALL& operator=(const REGISTER_SDT_ALL&) = delete;

 private:
  IHardware* registered_;
};

static REGISTER_SDT_ALL g_registerSdtAll;
