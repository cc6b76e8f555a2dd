// The service's own page: the reader's status, and each card's fields and photo as the event
// stream delivers them. Card data are shown as text (textContent), never as markup, and the
// photo only as a data: image, so that nothing on a card can run in the page. The page speaks
// the service's language, the one of all its texts, the module's included: a browser asking
// for another (Accept-Language) still gets the service's, so that no page mixes two.
#ifndef CARDLINK_SERVE_PAGE_H_
#define CARDLINK_SERVE_PAGE_H_

#include <string>

namespace cardlink {

// The page and its script in the run's language (session/texts.h), made when the service starts.
std::string PageHtml();
std::string PageScript();
const char* PageStyle();

}  // namespace cardlink

#endif  // CARDLINK_SERVE_PAGE_H_
