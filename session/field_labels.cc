// The labels of the cards' fields.
#include "session/field_labels.h"

namespace cardlink {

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

}  // namespace cardlink
