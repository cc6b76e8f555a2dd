// PagePaths: what a page is told of this machine's paths. The texts of the reader side (an
// error, a reason, where a photo could not be filed) name files and folders in full, with the
// user's login among them (/home/<login>/...); a page, whoever wrote it, gets none of that:
//
//   a path inside the working folder        relative to it ("img", "img/P1101....bmp")
//   the working folder itself               by what it is ("the working folder")
//   a known file                            by what it is ("the device configuration file")
//   a path inside a known folder            the path in it, with the folder by what it is
//                                           ("hardware/sdt/device.ini in the program folder")
//   a known folder itself                   by what it is ("the home folder")
//   any other absolute path                 by one word ("a path on this machine")
//
// The longest known path that a path begins with decides, the working folder first among
// equals, so that a file of the working folder is told relative to it. A path begins at the
// start of a text or after a character that no name holds (a space, '=', '(', a quote, a
// full-width mark), with '/', a drive letter and ":\", or "\\"; it ends before a space, a quote,
// a bracket, ',' or ';', a full-width mark, or a final '.' or ':'. '/' and '\' are one separator.
// The names come from the caller, in the run's language; the service's log keeps the full
// paths, which never pass through here.
#ifndef CARDLINK_SERVE_PAGE_PATHS_H_
#define CARDLINK_SERVE_PAGE_PATHS_H_

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace cardlink {

struct KnownPath {
  enum class Kind { kWorkingFolder, kFolder, kFile };
  Kind kind;
  std::string path;  // absolute; an empty one, or the root alone, is left out
  std::string name;  // what it is, in the run's language
};

class PagePaths {
 public:
  // `inFolder(folder, inside)` says a path inside a known folder; `elsewhere` stands for any
  // other absolute path.
  using InFolder = std::function<std::string(const std::string& folder, const std::string& inside)>;
  PagePaths() = default;
  PagePaths(std::vector<KnownPath> known, InFolder inFolder, std::string elsewhere);

  // `text` with every path in it told as above.
  std::string Text(const std::string& text) const;
  // Every string of `document` (keys aside) told as above, but for the values under the keys
  // in `skipped` (the photo's base64, which holds '/' and names nothing).
  void Document(nlohmann::ordered_json* document,
                const std::vector<std::string>& skipped = {"photo"}) const;

 private:
  // The length of the path that starts at `at` (0 when none does).
  size_t PathLength(const std::string& text, size_t at) const;
  std::string Tell(const std::string& path) const;

  std::vector<KnownPath> known_;  // longest first
  InFolder inFolder_;
  std::string elsewhere_;
};

}  // namespace cardlink

#endif  // CARDLINK_SERVE_PAGE_PATHS_H_
