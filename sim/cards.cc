// Card messages, the ID number check character and the sample cards.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "cards/card_kinds.h"
#include "sim/sim.h"

namespace sdtsim {

namespace {

// Turns a card holder's details into the fixed-width UCS-2LE text a card stores, and back for
// resident cards, then assembles whole cards from it. Encoding starts from a message of spaces and
// drops each field in at the offset its kind's layout gives, so field order does not matter. A
// newest address travels apart from the text, as an additional message of its own. The sample
// tables are built on first use and then only read; looking one up by name runs the same encoders,
// so a sample card is made exactly as any other.
constexpr int kAddressEntryWidth = 35;

// UTF-8 to code points of the Basic Multilingual Plane; anything else becomes '?'.
std::u16string Utf8ToUcs2(const std::string& utf8) {
  // Bad input never fails the conversion. A stray or cut-off byte yields one '?' and decoding
  // resumes at the next byte.
  std::u16string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    int extra = c < 0x80           ? 0
                : (c >> 5) == 0x6  ? 1
                : (c >> 4) == 0xE  ? 2
                : (c >> 3) == 0x1E ? 3
                                   : -1;
    // Catches a sequence cut off by the end of the string before the loop below reads its missing
    // bytes. For plain ASCII `extra` is 0, so the second test cannot hold.
    if (extra < 0 || i + extra >= utf8.size()) {
      out.push_back(u'?');
      ++i;
      continue;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3 extra
    // bytes. For E5 BC A0 this gives 5, and the loop then makes 0x17C and 0x5F20.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
      if ((cc & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // A broken sequence is skipped by one byte, not by its announced length, so a good character
    // right after a bad lead byte is kept. A valid sequence above 0xFFFF is consumed whole and
    // gives a single '?'.
    i += valid ? extra + 1 : 1;
    out.push_back(valid && cp <= 0xFFFF ? static_cast<char16_t>(cp) : u'?');
  }
  return out;
}

std::string Ucs2ToUtf8(const std::u16string& text) {
  // Each unit is encoded alone in one to three bytes; surrogate pairs are not joined, so no
  // four-byte form appears.
  std::string out;
  for (char16_t ch : text) {
    unsigned cp = ch;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Appends `utf8` as `width` UCS-2LE characters, cut or padded with spaces.
void AppendField(const std::string& utf8, int width, std::vector<std::uint8_t>* out) {
  std::u16string text = Utf8ToUcs2(utf8);
  // The cut counts characters after conversion, so it cannot split a multi-byte UTF-8 character.
  text.resize(std::min<std::size_t>(text.size(), width));
  // Exactly 2 * width bytes are appended whatever the input, which PutField needs to leave the
  // neighbouring fields alone. An empty text becomes all spaces.
  text.resize(width, u' ');
  for (char16_t ch : text) {
    out->push_back(static_cast<std::uint8_t>(ch & 0xFF));
    out->push_back(static_cast<std::uint8_t>(ch >> 8));
  }
}

// Reads 2 * width bytes from `data` without a bounds check, so the caller must have checked the
// size. Trailing spaces and NULs are dropped as padding, so a blank field reads as "", while
// spaces inside the text stay.
std::string ReadField(const std::uint8_t* data, int width) {
  std::u16string text;
  for (int i = 0; i < width; ++i) {
    text.push_back(static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
  }
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\0')) text.pop_back();
  return Ucs2ToUtf8(text);
}

// Appends `utf8` as the field of `width` characters at character `at` of `text`.
void PutField(std::vector<std::uint8_t>* text, int at, int width, const std::string& utf8) {
  // Overwrites in place and never grows `text`, which must already hold at + width characters.
  std::vector<std::uint8_t> field;
  AppendField(utf8, width, &field);
  std::copy(field.begin(), field.end(), text->begin() + 2 * at);
}

// Puts `utf8` as the field of `name` in the layout of `kind`; a name that the layout does not
// have is a fault of the samples, so it stops the simulator rather than leave a field out.
void PutNamedField(std::vector<std::uint8_t>* text, CardKind kind, const char* name,
                   const std::string& utf8) {
  const card_kinds::TextField field = card_kinds::FieldOf(*card_kinds::FactsOf(kind), name);
  // A byte count of 0 is how a name missing from the layout shows up here.
  if (field.bytes == 0) std::abort();
  // Layouts count bytes and PutField counts characters, hence the halving: the resident ID number
  // at byte 122 with 36 bytes becomes character 61 with width 18.
  PutField(text, static_cast<int>(field.offset / 2), static_cast<int>(field.bytes / 2), utf8);
}

// A 256-byte text message of spaces with the type character of `kind` at bytes 248-249 (a
// space for the resident card).
std::vector<std::uint8_t> BlankTextMessage(CardKind kind) {
  std::vector<std::uint8_t> text;
  AppendField(std::string(), card_kinds::kTextMessageBytes / 2, &text);
  const char type = card_kinds::FactsOf(kind)->typeCharacter;
  // Writing the low byte is enough. The space already there is 20 00, so the high byte is 0 and
  // 'J' becomes 4A 00.
  if (type != '\0') text[card_kinds::kCardTypeOffset] = static_cast<std::uint8_t>(type);
  return text;
}

// A sample whose validity lies around today, so that it shows the same on any day: its start
// (kStart) or its end (kEnd) `days` from today, the other end `years` away.
struct AroundToday {
  enum Edge { kFixed, kStart, kEnd } edge = kFixed;
  int days = 0;
  int years = 0;
};

struct Sample {
  const char* name;
  Holder holder;
  std::uint32_t photoSeed;
  std::array<std::uint8_t, 8> serial;
  // The card check the sample is made to fail (its other facts are right); null for a card
  // that passes every check.
  const char* fails = nullptr;
  AroundToday around = {};
};

const std::vector<Sample>& Samples() {
  static const std::vector<Sample>* samples = new std::vector<Sample>{
      {"default",
       {"陈思远", "1", "01", "19900307", "某省某市和平区幸福路88号3栋2单元501室",
        "110105199003071239", "某市公安局和平分局", "20160601", "20360601",
        "某省某市新区光明大道100号"},
       0x5EED0001u,
       {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
      {"no-additional",
       {"林雨桐", "2", "01", "19850612", "某省某市东城区长安街12号院5号楼1203",
        "110108198506122469", "某市公安局东城分局", "20180915", "20380915", ""},
       0x5EED0002u,
       {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}},
      {"long-term",
       {"赵德明", "1", "03", "19520918", "某省某市西城区槐树胡同7号", "110102195209180310",
        "某市公安局西城分局", "20100105", "长期", "某省某市西城区新街口外大街21号"},
       0x5EED0003u,
       {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}},
      // Cards made to fail one check each, for the card checks of a read.
      {"expired",
       {"林晓", "2", "01", "19980520", "某省某市海淀区学院路30号", "11010819980520002X",
        "某市公安局海淀分局", "20160520", "20260520", ""},
       0x5EED0004u,
       {0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x04},
       "expiry"},
      {"expiring",
       {"周子涵", "2", "01", "19950615", "某省某市东城区和平里5号", "110101199506150021",
        "某市公安局东城分局", "", "", ""},
       0x5EED0005u,
       {0x05, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x05},
       "expiry",
       {AroundToday::kEnd, 20, -10}},
      {"not-yet-valid",
       {"孙浩", "1", "01", "19910822", "某省某市丰台区丰台路8号", "110106199108220014",
        "某市公安局丰台分局", "", "", ""},
       0x5EED0006u,
       {0x06, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x06},
       "validity-start",
       {AroundToday::kStart, 10, 20}},
      {"wrong-check",
       {"吴敏", "1", "01", "19870412", "某省某市石景山区古城路2号", "110107198704120012",
        "某市公安局石景山分局", "20130501", "20330501", ""},
       0x5EED0007u,
       {0x07, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x07},
       "check-character"},
      {"birth-differs",
       {"郑丽", "2", "01", "19921106", "某省某市西城区月坛北街9号", "110102199211050046",
        "某市公安局西城分局", "20190301", "20390301", ""},
       0x5EED0008u,
       {0x08, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x08},
       "birth-date"},
      {"sex-differs",
       {"冯磊", "2", "01", "19860909", "某省某市朝阳区望京街10号", "110105198609090034",
        "某市公安局朝阳分局", "20150801", "20350801", ""},
       0x5EED0009u,
       {0x09, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x09},
       "sex"},
      {"term-differs",
       {"何静", "2", "01", "19900101", "某省某市丰台区南苑路6号", "110106199001010025",
        "某市公安局丰台分局", "20150601", "20350601", ""},
       0x5EED000Au,
       {0x0A, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x0A},
       "validity-term"},
      {"unknown-region",
       {"许强", "1", "01", "19880808", "某省某市新区创业路1号", "119900198808080015",
        "某市公安局新区分局", "20140808", "20340808", ""},
       0x5EED000Bu,
       {0x0B, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x0B},
       "region"},
      {"retired-region",
       {"钱伟", "1", "01", "19700315", "某省某市东城区崇文门外大街3号", "110103197003150015",
        "某市公安局东城分局", "20100401", "20300401", ""},
       0x5EED000Cu,
       {0x0C, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x0C}},
  };
  return *samples;
}

// Today as the host side sees it: CARDLINK_TODAY (YYYYMMDD) when it is set, else the local day.
std::tm Today() {
  const std::time_t now = std::time(nullptr);
  std::tm day{};
#ifdef _WIN32
  localtime_s(&day, &now);
#else
  localtime_r(&now, &day);
#endif
  const char* set = std::getenv("CARDLINK_TODAY");
  if (set != nullptr && std::strlen(set) == 8 && std::strspn(set, "0123456789") == 8) {
    const int value = std::atoi(set);
    day = std::tm{};
    day.tm_year = value / 10000 - 1900;
    day.tm_mon = value / 100 % 100 - 1;
    day.tm_mday = value % 100;
    day.tm_hour = 12;
  }
  return day;
}

// `day` moved by `days` and `years`, as YYYYMMDD (mktime carries a day beyond its month on).
std::string Moved(std::tm day, int days, int years) {
  day.tm_mday += days;
  day.tm_year += years;
  day.tm_isdst = -1;
  std::mktime(&day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02d%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  return text;
}

// The sample's holder, its validity placed around today when it lies there.
Holder DatedHolder(const Sample& sample) {
  Holder holder = sample.holder;
  if (sample.around.edge == AroundToday::kFixed) return holder;
  const std::tm today = Today();
  const std::string edge = Moved(today, sample.around.days, 0);
  const std::string other = Moved(today, sample.around.days, sample.around.years);
  holder.validStart = sample.around.edge == AroundToday::kStart ? edge : other;
  holder.validEnd = sample.around.edge == AroundToday::kStart ? other : edge;
  return holder;
}

// The samples of the other kinds of card, one of each; a kind without a layout has no fields.
struct KindSample {
  const char* name;
  KindHolder holder;
  std::uint32_t photoSeed;
  std::array<std::uint8_t, 8> serial;
};

const std::vector<KindSample>& KindSamples() {
  // Field names must match the layout of the row's kind, or encoding the sample aborts. The long
  // English name has 60 characters and fills its 120-byte field with no padding.
  static const std::vector<KindSample>* samples = new std::vector<KindSample>{
      {"permit",
       {CardKind::kHkMoTwPermit,
        {{"name", "梁海澄"},
         {"sex", "2"},
         {"birthDate", "19880229"},
         {"address", "广东省深圳市福田区莲花路1001号2栋3单元501"},
         {"idNumber", "810000198802290028"},
         {"authority", "深圳市公安局"},
         {"validStart", "20230301"},
         {"validEnd", "20280301"},
         {"travelPermitNumber", "H12345678"},
         {"issueCount", "01"}},
        ""},
       0x5EED0011u,
       {0x81, 0x00, 0x00, 0x19, 0x88, 0x02, 0x29, 0x28}},
      {"foreign-2017",
       {CardKind::kForeign2017,
        {{"englishName", "EXAMPLE-SAMPLEWORTH, JONATHAN ALEXANDER MAXIMILIAN FREDERICK"},
         {"sex", "1"},
         {"cardNumber", "GBR110079061002"},
         {"nationality", "GBR"},
         {"chineseName", "江约翰"},
         {"validStart", "20170615"},
         {"validEnd", "20270615"},
         {"birthDate", "19790611"},
         {"cardVersion", "01"},
         {"authorityCode", "1100"}},
        ""},
       0x5EED0021u,
       {0x17, 0x06, 0x15, 0x00, 0x79, 0x06, 0x10, 0x02}},
      {"foreign-2023",
       {CardKind::kForeign2023, {}, ""},
       0x5EED0031u,
       {0x23, 0x12, 0x01, 0x00, 0x91, 0x10, 0x00, 0x1F}},
  };
  return *samples;
}

// The sample of `name` in `samples`, or null.
template <typename SampleType>
const SampleType* FindSample(const std::vector<SampleType>& samples, const std::string& name) {
  for (const SampleType& sample : samples) {
    if (name == sample.name) return &sample;
  }
  return nullptr;
}

constexpr std::uint32_t kSampleIcNumber = 305419896;  // 0x12345678

// A resident holder's fields by their names in the resident card's layout.
std::vector<std::pair<const char*, std::string*>> ResidentFields(Holder* holder) {
  // The pointers lead into `holder`, so one table serves both reading for encoding and writing for
  // decoding, and it must not outlive the holder. The newest address is absent because it is not
  // part of the text message.
  return {{"name", &holder->name},           {"sex", &holder->sex},
          {"nation", &holder->nation},       {"birthDate", &holder->birthDate},
          {"address", &holder->address},     {"idNumber", &holder->idNumber},
          {"authority", &holder->authority}, {"validStart", &holder->validStart},
          {"validEnd", &holder->validEnd}};
}

}  // namespace

std::vector<std::uint8_t> EncodeTextMessage(const Holder& holder) {
  // ResidentFields hands out mutable pointers, so a const holder has to be copied first.
  Holder copy = holder;
  std::vector<std::uint8_t> text = BlankTextMessage(CardKind::kResident);
  for (const auto& field : ResidentFields(&copy)) {
    PutNamedField(&text, CardKind::kResident, field.first, *field.second);
  }
  return text;
}

// Returns the first match. A missing field and an empty one both give "", so callers cannot tell
// them apart.
std::string KindHolder::field(const std::string& name) const {
  for (const auto& field : fields) {
    if (field.first == name) return field.second;
  }
  return std::string();
}

// Fields not listed stay spaces, and if a name is listed twice the later value wins. A name
// unknown to the kind's layout aborts in PutNamedField.
std::vector<std::uint8_t> EncodeTextMessage(const KindHolder& holder) {
  std::vector<std::uint8_t> text = BlankTextMessage(holder.kind);
  for (const auto& field : holder.fields) {
    PutNamedField(&text, holder.kind, field.first.c_str(), field.second);
  }
  return text;
}

std::vector<std::uint8_t> EncodeAdditionalMessage(const std::string& newestAddress) {
  std::vector<std::uint8_t> out;
  // No address gives no bytes at all, not 70 bytes of spaces: ReadNewAppMsg reports no content
  // when this message is empty.
  if (newestAddress.empty()) return out;
  AppendField(newestAddress, kAddressEntryWidth, &out);
  return out;
}

// On a short message it returns false and leaves `holder` untouched. The type character is not
// checked, and newestAddress keeps its old value even on success.
bool DecodeTextMessage(const std::vector<std::uint8_t>& text, Holder* holder) {
  if (text.size() < card_kinds::kTextMessageBytes) return false;
  const card_kinds::CardKindFacts& resident = *card_kinds::FactsOf(CardKind::kResident);
  for (const auto& field : ResidentFields(holder)) {
    const card_kinds::TextField place = card_kinds::FieldOf(resident, field.first);
    *field.second = ReadField(text.data() + place.offset, static_cast<int>(place.bytes / 2));
  }
  return true;
}

char IdNumberCheckCharacter(const std::string& first17) {
  return card_kinds::IdNumberCheckCharacter(first17.data(), first17.size());
}

bool IdNumberCheckCharacterValid(const std::string& idNumber) {
  if (idNumber.size() != 18) return false;
  char check = IdNumberCheckCharacter(idNumber.substr(0, 17));
  // Without the test for 0, a malformed number whose 18th character is NUL would compare equal to
  // the failure value.
  return check != 0 && check == idNumber[17];
}

Card MakeIdentityCard(const Holder& holder, std::uint32_t photoSeed,
                      std::array<std::uint8_t, 8> serial) {
  return MakeCard(EncodeTextMessage(holder), holder.newestAddress, photoSeed, serial);
}

// `text` is stored as given, with no check of its length or layout; the caller encodes it for the
// right kind.
Card MakeCard(std::vector<std::uint8_t> text, const std::string& newestAddress,
              std::uint32_t photoSeed, std::array<std::uint8_t, 8> serial) {
  Card card;
  card.kind = Card::Kind::kIdentity;
  card.text = std::move(text);
  card.photo = MakePhotoMessage(photoSeed);
  card.additional = EncodeAdditionalMessage(newestAddress);
  card.serial = serial;
  return card;
}

Card MakeIcCard(std::uint32_t number) {
  Card card;
  card.kind = Card::Kind::kIc;
  card.icNumber = number;
  return card;
}

const std::vector<std::string>& SampleCardNames() {
  // Runs once, on the first call. The names come in table order, and "ic" is added by hand because
  // it has no table row.
  static const std::vector<std::string>* names = [] {
    auto* all = new std::vector<std::string>();
    for (const Sample& sample : Samples()) all->push_back(sample.name);
    for (const KindSample& sample : KindSamples()) all->push_back(sample.name);
    all->push_back("ic");
    return all;
  }();
  return *names;
}

bool SampleHolder(const std::string& name, Holder* holder) {
  const Sample* sample = FindSample(Samples(), name);
  if (sample != nullptr) *holder = DatedHolder(*sample);
  return sample != nullptr;
}

const char* SampleFails(const std::string& name) {
  const Sample* sample = FindSample(Samples(), name);
  return sample != nullptr ? sample->fails : nullptr;
}

bool SampleKindHolder(const std::string& name, KindHolder* holder) {
  const KindSample* sample = FindSample(KindSamples(), name);
  if (sample != nullptr) *holder = sample->holder;
  return sample != nullptr;
}

bool SampleCard(const std::string& name, Card* card) {
  if (name == "ic") {
    *card = MakeIcCard(kSampleIcNumber);
    return true;
  }
  if (const KindSample* sample = FindSample(KindSamples(), name)) {
    *card = MakeCard(EncodeTextMessage(sample->holder), sample->holder.newestAddress,
                     sample->photoSeed, sample->serial);
    return true;
  }
  if (const Sample* sample = FindSample(Samples(), name)) {
    *card = MakeIdentityCard(DatedHolder(*sample), sample->photoSeed, sample->serial);
    return true;
  }
  return false;
}

}  // namespace sdtsim
