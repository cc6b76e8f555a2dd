// The region table, made from session/data/regions.tsv when it is built.
#include "session/regions.h"

#include <algorithm>
#include <cstring>

namespace cardlink {
namespace regions {

namespace {

// Looks up six-digit region codes in a table built into the program. Compile-time checks hold the
// rows to the strict order that the binary search in Find relies on, and PlaceOf calls Find once
// for each level a code names.
constexpr Region kRegions[] = {
#include "region_table.inc"
};
constexpr std::size_t kCount = sizeof kRegions / sizeof kRegions[0];

constexpr bool Sorted() {
  for (std::size_t i = 1; i < kCount; ++i) {
    // Equal neighbours fail too, so a code listed twice stops the build.
    if (kRegions[i - 1].code >= kRegions[i].code) return false;
  }
  return true;
}

constexpr bool RowsAreSound() {
  for (const Region& region : kRegions) {
    if (region.code < 100000 || region.code > 999999 || region.first > region.last ||
        region.name[0] == '\0') {
      return false;
    }
  }
  return true;
}

constexpr int Latest() {
  int latest = 0;
  for (const Region& region : kRegions) latest = std::max(latest, region.last);
  return latest;
}

static_assert(Sorted(), "regions.tsv: the codes in ascending order, each once");
static_assert(RowsAreSound(), "regions.tsv: six-digit codes, named, first revision not after last");

constexpr int kLatest = Latest();

}  // namespace

const Region* Find(int code) {
  const Region* end = kRegions + kCount;
  const Region* found = std::lower_bound(
      kRegions, end, code, [](const Region& region, int value) { return region.code < value; });
  // For an absent code the search stops at the next larger row or at the end, so the end is ruled
  // out before the row is read.
  return found != end && found->code == code ? found : nullptr;
}

int LatestRevision() { return kLatest; }

Place PlaceOf(int code) {
  Place place;
  if (code < 100000 || code > 999999) return place;
  // Integer division clears the lower digits: 110105 gives province 110000 and city 110100.
  const int province = code / 10000 * 10000;
  const int city = code / 100 * 100;
  place.province = Find(province);
  // A code ending in zeros stops at its own level: 110100 sets no county, 110000 neither city nor
  // county.
  if (city != province) place.city = Find(city);
  if (code != city) place.county = Find(code);
  return place;
}

bool OnlyAGrouping(const char* name) {
  static const char* const kGroupings[] = {"市辖区", "县", "省直辖县级行政区划",
                                           "自治区直辖县级行政区划"};
  for (const char* grouping : kGroupings) {
    // The whole name must match, so a longer name that merely ends in 县 is not a grouping; name
    // must not be null.
    if (std::strcmp(name, grouping) == 0) return true;
  }
  return false;
}

std::size_t Count() { return kCount; }

}  // namespace regions
}  // namespace cardlink
