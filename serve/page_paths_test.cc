// What a page is told of the machine's paths: a table of texts as the reader side words them,
// and what each becomes; a read document with its photo left as it is.
#include "serve/page_paths.h"

#include <string>

#include "gtest/gtest.h"

namespace cardlink {
namespace {

using Kind = KnownPath::Kind;

PagePaths Paths() {
  return PagePaths(
      {{Kind::kFolder, "/home/op", "the home folder"},
       {Kind::kWorkingFolder, "/home/op/desk/", "the working folder"},
       {Kind::kFolder, "/usr/lib/cardlink", "the program folder"},
       {Kind::kFile, "/etc/cardlink/device.ini", "the device configuration file"},
       {Kind::kWorkingFolder, "/", "the root is left out"}},
      [](const std::string& folder, const std::string& inside) { return inside + " in " + folder; },
      "a path on this machine");
}

TEST(PagePaths, TableOfTexts) {
  const PagePaths paths = Paths();
  const std::pair<std::string, std::string> cases[] = {
      // Inside the working folder: relative; the folder itself by what it is.
      {"/home/op/desk/img is not a folder, so no photo can be filed in it",
       "img is not a folder, so no photo can be filed in it"},
      {"/home/op/desk/img/P110105199003071239.bmp", "img/P110105199003071239.bmp"},
      {"cannot work in /home/op/desk: denied", "cannot work in the working folder: denied"},
      {"cannot work in /home/op/desk.", "cannot work in the working folder."},
      // A known file, a path in a known folder (the longest that fits), a known folder.
      {"(configuration file=/etc/cardlink/device.ini). Show this message again next time?",
       "(configuration file=the device configuration file). Show this message again next time?"},
      {"（配置文件=/usr/lib/cardlink/hardware/sdt/device.ini）。",
       "（配置文件=hardware/sdt/device.ini in the program folder）。"},
      {"/home/op/notes/x.txt and /home/op", "notes/x.txt in the home folder and the home folder"},
      {"C:\\Users\\op\\AppData and \\\\server\\share\\x",
       "a path on this machine and a path on this machine"},
      // Any other absolute path, and what is no path.
      {"/tmp/cardlink-1/device.ini cannot be read", "a path on this machine cannot be read"},
      {"no file \"/var/x/y\"", "no file \"a path on this machine\""},
      {"/home/opx/y is another login's", "a path on this machine is another login's"},
      {"HTTP/1.1, 1/2, and/or, / alone, /s, img/a.bmp",
       "HTTP/1.1, 1/2, and/or, / alone, /s, img/a.bmp"},
      {"陈思远 110105199003071239", "陈思远 110105199003071239"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths.Text(c.first), c.second) << c.first;
    EXPECT_EQ(paths.Text(c.second), c.second) << "told twice: " << c.second;
  }
}

TEST(PagePaths, EveryStringOfADocumentButThePhoto) {
  nlohmann::ordered_json document = {
      {"photoError", "/home/op/desk/img is not a folder"},
      {"workingFolder", {{"path", "/home/op/desk/img"}, {"causeSeen", true}}},
      {"messages", {{{"text", "/etc/cardlink/device.ini"}, {"count", 2}}}},
      {"photo", {{"png", "iVBORw0KGgo+/home/op/desk/x/y"}}},
      {"/home/op/desk/key", 1},
  };
  Paths().Document(&document);
  EXPECT_EQ(document["photoError"], "img is not a folder");
  EXPECT_EQ(document["workingFolder"]["path"], "img");
  EXPECT_EQ(document["workingFolder"]["causeSeen"], true);
  EXPECT_EQ(document["messages"][0]["text"], "the device configuration file");
  EXPECT_EQ(document["messages"][0]["count"], 2);
  EXPECT_EQ(document["photo"]["png"], "iVBORw0KGgo+/home/op/desk/x/y");
  EXPECT_TRUE(document.contains("/home/op/desk/key"));
}

}  // namespace
}  // namespace cardlink
