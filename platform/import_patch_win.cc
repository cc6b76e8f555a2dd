// Windows: a loaded module's imports pointed elsewhere (platform/import_patch.h).
#include <cstring>

#include "platform/import_patch.h"

namespace platform {

bool PatchImport(HMODULE module, const char* library, const char* name, const void* target,
                 const void* replacement) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return false;
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return false;
  bool patched = false;
  for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
       import->Name != 0; ++import) {
    const bool named = _stricmp(reinterpret_cast<const char*>(base + import->Name), library) == 0;
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    auto* names = import->OriginalFirstThunk != 0
                      ? reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk)
                      : nullptr;
    for (size_t i = 0; slots[i].u1.Function != 0; ++i) {
      bool match = reinterpret_cast<const void*>(slots[i].u1.Function) == target;
      if (!match && named && names != nullptr && !IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) {
        auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names[i].u1.AddressOfData);
        match = std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0;
      }
      if (!match) continue;
      DWORD protection = 0;
      if (!VirtualProtect(&slots[i].u1.Function, sizeof slots[i].u1.Function, PAGE_READWRITE,
                          &protection)) {
        continue;
      }
      slots[i].u1.Function = reinterpret_cast<decltype(slots[i].u1.Function)>(replacement);
      VirtualProtect(&slots[i].u1.Function, sizeof slots[i].u1.Function, protection, &protection);
      patched = true;
    }
  }
  return patched;
}

}  // namespace platform
