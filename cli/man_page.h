// The manual page cardlink(1), made from the command table: every command with its usage, its
// summary, its options and the shared options, so that the page never lists fewer commands or
// options than the tool takes. The prose around them is the page's template
// (packaging/cardlink.1.in), whose line "@COMMANDS@" the commands replace.
#ifndef CARDLINK_CLI_MAN_PAGE_H_
#define CARDLINK_CLI_MAN_PAGE_H_

#include <string>

namespace cardlink {

// The COMMANDS and OPTIONS sections, in troff.
std::string ManPageCommands();

// `manTemplate` with its "@COMMANDS@" line replaced; empty when it has none.
std::string ManPage(const std::string& manTemplate);

// The sample settings file of the service (config/serve.ini), every key commented out with its
// default, from the service's key table.
std::string SampleServeSettings();

}  // namespace cardlink

#endif  // CARDLINK_CLI_MAN_PAGE_H_
