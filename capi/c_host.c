/* A plain C host of libcardlink, compiled as C89: it reads the card on the simulated reader of
 * the program folder it runs in (the library's own folder, the default), hands out the photo,
 * and watches a swap and a removal that it asks of `cardlink sim`. It prints what it saw and
 * exits with 0 when everything was as expected. */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200112L /* nanosleep, in a C89 build */
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cardlink.h"

/* The simulated reader's command, beside the host; CARDLINK_SIM names another. */
#if defined(_WIN32)
#include <windows.h>
#define SIM_COMMAND "cardlink.exe sim "
static void Pause(unsigned ms) { Sleep(ms); }
#else
#include <time.h>
#define SIM_COMMAND "./cardlink sim "
static void Pause(unsigned ms) {
  struct timespec wait;
  wait.tv_sec = 0;
  wait.tv_nsec = (long)ms * 1000000L;
  nanosleep(&wait, NULL);
}
#endif

static char document[1 << 16];
static volatile int seen = 0;
static char told[8][64];

static void CARDLINK_CALL OnWatch(void* user, const cardlink_watch_event* event) {
  (void)user;
  if (seen < 8) {
    sprintf(told[seen], "%d %lu", (int)event->kind, event->placement);
    seen = seen + 1;
  }
}

static int Sim(const char* action) {
  char command[512];
  const char* named = getenv("CARDLINK_SIM");
  sprintf(command, "%.400s%s", named != NULL ? named : SIM_COMMAND, action);
  return system(command);
}

static int WaitFor(int count) {
  int waited = 0;
  while (seen < count && waited < 20000) {
    Pause(50);
    waited += 50;
  }
  return seen >= count;
}

static int Fail(const char* what, cardlink_reader reader) {
  char error[1024];
  error[0] = '\0';
  cardlink_last_error(reader, error, sizeof error, NULL);
  printf("FAILED: %s (%s)\n", what, error);
  return 1;
}

int main(void) {
  cardlink_reader reader = 0;
  cardlink_reason reason = CARDLINK_REASON_UNKNOWN;
  size_t needed = 0;
  unsigned char* png;

  printf("libcardlink %s, a %d-bit C host\n", cardlink_version(), (int)(sizeof(void*) * 8));
  if (Sim("reset") != 0) return Fail("cardlink sim reset", 0);
  if (cardlink_open(NULL, &reader, &reason) != CARDLINK_OK) return Fail("open", reader);
  if (cardlink_read(reader, 0, document, sizeof document, &needed, &reason) != CARDLINK_OK) {
    return Fail("read", reader);
  }
  if (reason != CARDLINK_REASON_OK || strstr(document, "110105199003071239") == NULL) {
    return Fail("the default card", reader);
  }
  printf("read: %s, %lu bytes of JSON\n", cardlink_reason_code(reason), (unsigned long)needed);
  if (cardlink_photo(reader, CARDLINK_PHOTO_PNG, NULL, 0, &needed) != CARDLINK_E_BUFFER_TOO_SMALL) {
    return Fail("the photo's size", reader);
  }
  png = (unsigned char*)malloc(needed);
  if (png == NULL ||
      cardlink_photo(reader, CARDLINK_PHOTO_PNG, png, needed, &needed) != CARDLINK_OK ||
      memcmp(png + 1, "PNG", 3) != 0) {
    return Fail("the photo as PNG", reader);
  }
  printf("photo: PNG, %lu bytes\n", (unsigned long)needed);
  free(png);

  if (cardlink_watch_start(reader, 50, 0, OnWatch, NULL) != CARDLINK_OK) {
    return Fail("watch", reader);
  }
  if (!WaitFor(1) || Sim("card long-term") != 0 || !WaitFor(2) || Sim("card none") != 0 ||
      !WaitFor(3)) {
    cardlink_watch_stop(reader);
    return Fail("the watch's events", reader);
  }
  if (cardlink_watch_stop(reader) != CARDLINK_OK) return Fail("stop", reader);
  printf("watch: %s, %s, %s\n", told[0], told[1], told[2]);
  if (strcmp(told[0], "0 1") != 0 || strcmp(told[1], "0 2") != 0 || strcmp(told[2], "1 2") != 0) {
    return Fail("a card, a swap, a removal", reader);
  }
  if (cardlink_close(reader) != CARDLINK_OK || cardlink_close(reader) != CARDLINK_E_HANDLE) {
    return Fail("close twice", 0);
  }
  Sim("reset");
  printf("ok\n");
  return 0;
}
