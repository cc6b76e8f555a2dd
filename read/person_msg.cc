// The identity message read of the reader: its steps, on the reader's entries, port and
// settings, with its last result (read/identity_steps.h).
#include "host/person_info.h"
#include "plugin/cardlink_SDT.h"
#include "read/identity_read.h"
#include "read/identity_steps.h"
#include "read/working_files.h"

long CCardReader_SDT::GetPersonMsgA(PERSONINFOA* info, const char* photoPath) {
  sdt_plugin::UseGate::Use use(&m_useGate);
  // Called on its own, the read keeps the working folder only while it runs.
  sdt_read::WorkingFolderLock workingFolder;
  sdt_read::IdentityRead read;
  return ReadPersonMsg(info, photoPath, &workingFolder, &read);
}

long CCardReader_SDT::ReadPersonMsg(PERSONINFOA* info, const char* photoPath,
                                    sdt_read::WorkingFolderLock* workingFolder,
                                    sdt_read::IdentityRead* read) {
  const sdt_read::ReadSetup setup{&m_entries, port, m_openinif, m_tryFindCardCount,
                                  m_tryFindCardDelay};
  sdt_read::ReadReport report(&m_lastResult, m_debug);
  return sdt_read::ReadIdentity(setup, info, photoPath, workingFolder, read, &report);
}
