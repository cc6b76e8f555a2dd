// The region codes that the first six digits of an ID number name (GB/T 2260): every code
// published from 1980-12 to 2019-04, each with its name in the latest revision that lists it
// and the first and last revision that list it.
//
// The table is made when the project is built, from session/data/regions.tsv (its source and
// date in session/data/README.md). A lookup is a binary search over a constant array: it
// allocates nothing and takes no lock, so any thread may call it.
#ifndef CARDLINK_SESSION_REGIONS_H_
#define CARDLINK_SESSION_REGIONS_H_

#include <cstddef>

namespace cardlink {
namespace regions {

struct Region {
  int code;          // six digits: province PP0000, city PPCC00, county PPCCDD
  int first;         // the first revision that lists it, YYYYMM
  int last;          // the last revision that lists it, YYYYMM
  const char* name;  // UTF-8, Chinese
};

// The row of `code`; null when no revision in the table lists it.
const Region* Find(int code);

// The latest revision the table holds (YYYYMM): a code whose last revision is earlier was
// retired since.
int LatestRevision();
inline bool Retired(const Region& region) { return region.last < LatestRevision(); }

// The province, city and county rows that `code` names, each null when the table lacks it or
// `code` names a higher level (a city code has no county).
struct Place {
  const Region* province = nullptr;
  const Region* city = nullptr;
  const Region* county = nullptr;
  // The row of `code` itself: the county, else the city, else the province; null when none.
  const Region* own() const { return county ? county : city ? city : province; }
};
Place PlaceOf(int code);

// Whether `name` only stands for the level below it (市辖区, 县, 省直辖县级行政区划): a place's
// name for people leaves it out.
bool OnlyAGrouping(const char* name);

// The number of codes in the table.
std::size_t Count();

}  // namespace regions
}  // namespace cardlink

#endif  // CARDLINK_SESSION_REGIONS_H_
