// The label of each field of a card, one for each field whatever the kind of card: the text
// output of a read and the service's page both take their labels from here.
//
// Fields are named as in a read's "card" ("idNumber", "travelPermitNumber"); the card's serial
// number, which is no field of the card's own, is "serialNumber".
#ifndef CARDLINK_SESSION_FIELD_LABELS_H_
#define CARDLINK_SESSION_FIELD_LABELS_H_

#include <string>
#include <utility>
#include <vector>

#include "session/texts.h"

namespace cardlink {

// Every field name with its label's text, in the order a card shows them.
const std::vector<std::pair<const char*, Text>>& FieldLabels();

// The label of field `name` in the run's language; `name` itself for a field it does not know.
std::string FieldLabel(const std::string& name);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_FIELD_LABELS_H_
