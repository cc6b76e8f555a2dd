// The service's own page: the reader's status, and each card's fields and photo as the event
// stream delivers them. Card data are shown as text (textContent), never as markup, and the
// photo only as a data: image, so that nothing on a card can run in the page.
#ifndef CARDLINK_SERVE_PAGE_H_
#define CARDLINK_SERVE_PAGE_H_

namespace cardlink {

const char* PageHtml();
const char* PageScript();
const char* PageStyle();

}  // namespace cardlink

#endif  // CARDLINK_SERVE_PAGE_H_
