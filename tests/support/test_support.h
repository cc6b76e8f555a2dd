// Helpers for tests: text conversion and a scratch directory.
#ifndef CARDLINK_TESTS_SUPPORT_TEST_SUPPORT_H_
#define CARDLINK_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <string>

namespace testsupport {

// GBK form of a UTF-8 literal, to compare with the module's default texts.
std::string Gbk(const std::string& utf8);
// UTF-8 form of a GBK text, for readable failure messages.
std::string Utf8(const std::string& gbk);

// A fresh directory under the system's temporary folder, removed with its contents when the
// object goes away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes `content` to path()/relative, creating directories.
  std::string Write(const std::string& relative, const std::string& content) const;

 private:
  std::string path_;
};

// The folder of the running test executable (the build's program folder).
std::string ExecutableFolder();

// Whether a library whose path contains `fragment` is mapped into the process (on Windows:
// loaded, with '/' and '\\' alike and case ignored).
bool LibraryMapped(const std::string& fragment);
// The number of open file descriptors of the process (on Windows: of its open handles).
int OpenDescriptorCount();

}  // namespace testsupport

#endif  // CARDLINK_TESTS_SUPPORT_TEST_SUPPORT_H_
