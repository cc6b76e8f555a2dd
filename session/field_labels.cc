// The labels of the cards' fields and the names of their kinds.
#include "session/field_labels.h"

namespace cardlink {

// Built on the first call and kept for the whole run, so the returned reference stays valid. The
// rows hold text identifiers, not wording, which leaves the language to the moment FieldLabel
// calls Say.
const std::vector<std::pair<const char*, Text>>& FieldLabels() {
  static const std::vector<std::pair<const char*, Text>> labels = {
      {"name", Text::kLabelName},
      {"chineseName", Text::kLabelChineseName},
      {"englishName", Text::kLabelEnglishName},
      {"sex", Text::kLabelSex},
      {"nation", Text::kLabelNation},
      {"nationality", Text::kLabelNationality},
      {"birthDate", Text::kLabelBirthDate},
      {"idNumber", Text::kLabelIdNumber},
      {"cardNumber", Text::kLabelCardNumber},
      {"address", Text::kLabelAddress},
      {"authority", Text::kLabelAuthority},
      {"authorityCode", Text::kLabelAuthorityCode},
      {"validStart", Text::kLabelValidStart},
      {"validEnd", Text::kLabelValidEnd},
      {"newestAddress", Text::kLabelNewestAddress},
      {"travelPermitNumber", Text::kLabelTravelPermitNumber},
      {"issueCount", Text::kLabelIssueCount},
      {"cardVersion", Text::kLabelCardVersion},
      {"serialNumber", Text::kLabelSerialNumber},
  };
  return labels;
}

std::string FieldLabel(const std::string& name) {
  for (const auto& label : FieldLabels()) {
    if (name == label.first) return Say(label.second);
  }
  return name;
}

std::vector<std::string> StringFieldNames(const card_kinds::CardKindFacts& facts) {
  using card_kinds::ReadString;
  // Slot i belongs to the ReadString whose value is i, and a slot left untouched stays empty.
  std::vector<std::string> names(card_kinds::kReadStringCount);
  for (size_t i = 0; i < names.size(); ++i) {
    const ReadString string = static_cast<ReadString>(i);
    // These two strings are named without asking the card's layout, so their slots are filled for
    // every kind and CardLabelsOf never has to label them as absent.
    if (string == ReadString::kNewestAddress) {
      names[i] = "newestAddress";
    } else if (string == ReadString::kSerialNumber) {
      names[i] = "serialNumber";
    } else if (const card_kinds::LayoutField* field = card_kinds::FieldFilling(facts, string)) {
      names[i] = field->name;
    }
  }
  return names;
}

const card_kinds::CardKindFacts& CardKindOfType(const std::string& cardType) {
  // Iterates by reference because the matching row itself is returned; a copy would be gone after
  // the loop.
  for (const card_kinds::CardKindFacts& facts : card_kinds::kCardKinds) {
    if (cardType == facts.jsonName) return facts;
  }
  // A type that matches no row ends here, so the resident card's row must stay first in the table.
  return card_kinds::kCardKinds[0];
}

std::string KindName(const card_kinds::CardKindFacts& facts) {
  return Say(static_cast<Text>(facts.nameText));
}

CardLabels CardLabelsOf(const std::string& cardType) {
  using card_kinds::ReadString;
  const card_kinds::CardKindFacts& facts = CardKindOfType(cardType);
  CardLabels labels;
  labels.titled = facts.kind != CardKind::kResident;
  labels.kindName = KindName(facts);
  const std::vector<std::string> names = StringFieldNames(facts);
  for (size_t i = 0; i < names.size(); ++i) {
    // Each pass adds exactly one label, either here or in the switch, so labels.strings[i] keeps
    // describing string i. Without the continue a named string would get a second label and shift
    // those after it.
    if (!names[i].empty()) {
      labels.strings.push_back(FieldLabel(names[i]));
      continue;
    }
    // A string that this kind has no field for: the card has no such field.
    switch (static_cast<ReadString>(i)) {
      case ReadString::kNation:
        labels.strings.push_back(Say(Text::kLabelNoNation));
        break;
      case ReadString::kAddress:
        labels.strings.push_back(Say(Text::kLabelNoAddress));
        break;
      case ReadString::kAuthority:
        labels.strings.push_back(Say(Text::kLabelNoAuthority));
        break;
      default:
        labels.strings.push_back(Say(Text::kLabelReserved));
    }
  }
  // These go out as field names, not labels; FieldLabel gives the wording for one. They keep the
  // layout's order.
  for (size_t i = 0; i < facts.layout.count; ++i) {
    const card_kinds::LayoutField& field = facts.layout.fields[i];
    if (field.fills == ReadString::kNone) labels.otherFields.push_back(field.name);
  }
  return labels;
}

}  // namespace cardlink
