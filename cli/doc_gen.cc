// cardlink_doc_gen: writes what is made from the command table and the service's key table.
//   cardlink_doc_gen man TEMPLATE OUT   the manual page cardlink(1) from its template
//   cardlink_doc_gen serve OUT          the sample settings file of the service
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/man_page.h"
#include "session/texts.h"

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  // The manual page is English: the help texts from the English catalogue.
  cardlink::LoadTexts(CARDLINK_LANG_DIR "/en.ini", CARDLINK_LANG_DIR "/zh_CN.ini");
  std::string text;
  if (what == "man" && argc == 4) {
    std::ifstream in(argv[2], std::ios::binary);
    std::ostringstream manTemplate;
    manTemplate << in.rdbuf();
    text = cardlink::ManPage(manTemplate.str());
    if (text.empty()) {
      std::fprintf(stderr, "cardlink_doc_gen: %s has no @COMMANDS@ line\n", argv[2]);
      return 1;
    }
  } else if (what == "serve" && argc == 3) {
    text = cardlink::SampleServeSettings();
  } else {
    std::fprintf(stderr, "usage: cardlink_doc_gen man TEMPLATE OUT | serve OUT\n");
    return 2;
  }
  std::ofstream out(argv[argc - 1], std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    std::fprintf(stderr, "cardlink_doc_gen: cannot write %s\n", argv[argc - 1]);
    return 1;
  }
  return 0;
}
