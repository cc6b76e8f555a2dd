// The labels of a card's fields and the names of the kinds of card, in the run's language: the
// text output of a read and the service's page both take them from here.
//
// Each field has one label whatever the kind of card. Fields are named as in a read's "card"
// ("idNumber", "travelPermitNumber"); the card's serial number, which is no field of the
// card's own, is "serialNumber", and the newest address "newestAddress". How a kind of card is
// shown follows from its row in the kinds' table (cards/card_kinds.h): the field that fills
// each of a read's 13 strings gives that string its label, a string that no field fills says
// that the card has no such field, and the card's fields that fill no string are shown after
// them.
#ifndef CARDLINK_SESSION_FIELD_LABELS_H_
#define CARDLINK_SESSION_FIELD_LABELS_H_

#include <string>
#include <utility>
#include <vector>

#include "cards/card_kinds.h"
#include "session/texts.h"

namespace cardlink {

// Every field name with its label's text, in the order a card shows them.
const std::vector<std::pair<const char*, Text>>& FieldLabels();

// The label of field `name` in the run's language; `name` itself for a field it does not know.
std::string FieldLabel(const std::string& name);

// The name of the field behind each of a read's 13 strings on a card of `facts`, in the
// strings' order; empty for a string that no field of the card fills.
std::vector<std::string> StringFieldNames(const card_kinds::CardKindFacts& facts);

// How a card of one kind is shown.
struct CardLabels {
  // Whether the kind is said above its fields: every kind but the resident card, which is
  // shown as it always was.
  bool titled = false;
  std::string kindName;                  // the kind's name for people
  std::vector<std::string> strings;      // the label of each of a read's 13 strings
  std::vector<std::string> otherFields;  // the card's fields that fill no string, by name
};

// The labels of a card whose read names its type `cardType` (as in the read's "cardType"); a
// read without a type of the table's is shown as a resident card.
CardLabels CardLabelsOf(const std::string& cardType);

// The row of the table whose "cardType" is `cardType`; the resident card's for any other.
const card_kinds::CardKindFacts& CardKindOfType(const std::string& cardType);

// The name for people of the kind of card `facts`, in the run's language.
std::string KindName(const card_kinds::CardKindFacts& facts);

}  // namespace cardlink

#endif  // CARDLINK_SESSION_FIELD_LABELS_H_
