// What one identity read hands its caller beside the host's record: the facts that the module
// read from the card's text message itself, and the digest of the photo that this read put at
// the caller's photo path (not taken when it put none there).
#ifndef CARDLINK_READ_IDENTITY_READ_H_
#define CARDLINK_READ_IDENTITY_READ_H_

#include "read/card_message.h"
#include "read/photo_digest.h"

namespace sdt_read {

struct IdentityRead {
  CardMessage card;
  PhotoDigest photo;
};

}  // namespace sdt_read

#endif  // CARDLINK_READ_IDENTITY_READ_H_
