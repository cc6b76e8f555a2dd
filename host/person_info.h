// The host's identity record and its card-message parser.
//
// Parse2ndMsg parses the card's 256-byte text message (UCS-2LE, space padded, fields as the
// card lays them out) and its additional message (the newest address) into a PERSONINFOA:
// every text converted to GBK, padding trimmed, the sex and nation codes turned into their
// texts (an unknown code, or one whose text does not fit the field, such as sex 0 and 9 in the
// 4-byte sex field, is kept as its digits), every field NUL-terminated within its width and
// cut on a character boundary. Characters without a GBK form become '?'. The newest address
// is the last non-blank 70-byte entry of the additional message. It reads no byte beyond the
// lengths it is given; a text message shorter than 256 bytes leaves the fields it lacks empty.
// Odd trailing bytes are ignored. Returns 0 when the text message held all fields, 1 when it
// was short, -1 on a null record.
#ifndef CARDLINK_HOST_PERSON_INFO_H_
#define CARDLINK_HOST_PERSON_INFO_H_

#include <string>

#include "host/hardware.h"
#include "host/host_api.h"

struct HOST_API PERSONINFOA {
  char name[32];
  char sex[4];
  char nation[20];
  char birthday[12];
  char address[72];
  char cardId[20];
  char police[32];
  char validStart[12];
  // Validity end (8 characters, or 长期) and 8 bytes the host keeps for itself.
  char validEnd[12];
  char reserved[8];
  char newestAddress[72];

  PERSONINFOA();
  // Converts the record's texts in place for local use: makes sure every field is
  // NUL-terminated within its width and removes trailing blanks.
  void toLocal();
};

HOST_API int Parse2ndMsg(PERSONINFOA* info, const unsigned char* text, int textLength,
                         const unsigned char* additional, int additionalLength,
                         const unsigned char* photo, int photoLength, int flags);

// Display name of a card type (GBK); type 1 is "居民身份证".
HOST_API std::string getCardName(HW_CARD_TYPE type);

#endif  // CARDLINK_HOST_PERSON_INFO_H_
