// Where libpng is not available: every PNG in the stored form.
#include "serve/image.h"

namespace cardlink {

std::string EncodePng(const RgbImage& image) { return EncodePngStored(image); }

}  // namespace cardlink
