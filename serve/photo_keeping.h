// PhotoKeeping: where the service's reads leave their files, and for how long. A holder's face
// and number are personal data that a desk must not keep without a purpose, so the service
// reads in a private folder of its own, not in the folder it was started in:
//
// - The folder is made at start, readable by this user only: under $XDG_RUNTIME_DIR (the
//   user's runtime folder, cleared at logout) when it is set, else under the temporary folder
//   (on Windows the user's own). It gets a copy of config/hardware.ini of the start folder,
//   which the module reads from its working folder.
// - After each read, once its document holds the photo, the module's working files (zp.wlt,
//   zp.bmp, photo.bmp) are removed, and so is the photo it filed under img/, unless photos
//   are kept for N days: then the photo moves to kept-photos/ of the start folder.
// - Kept photos older than N days are removed at start and then daily (RemoveExpired).
// - At the end the private folder goes with everything in it.
// `cardlink read` files its photos in the operator's own folder as the module does; none of
// this applies there.
#ifndef CARDLINK_SERVE_PHOTO_KEEPING_H_
#define CARDLINK_SERVE_PHOTO_KEEPING_H_

#include <chrono>
#include <string>

#include "session/status.h"

namespace cardlink {

class PhotoKeeping {
 public:
  // `startFolder`: the folder the service was started in (absolute); `keepDays` 0: nothing is
  // kept.
  PhotoKeeping(std::string startFolder, int keepDays);
  // Removes the private folder.
  ~PhotoKeeping();
  PhotoKeeping(const PhotoKeeping&) = delete;
  PhotoKeeping& operator=(const PhotoKeeping&) = delete;

  // Makes the private folder (under `runtimeParent`, or the places above when it is empty).
  // Fails with kIoError and the words for the operator.
  Status Prepare(const std::string& runtimeParent);
  const std::string& folder() const { return folder_; }
  std::string keptFolder() const { return startFolder_ + "/kept-photos"; }

  // After a read was answered: its files removed, or its photo kept.
  void AfterRead() const;
  // Removes kept photos last written before `now` less the days kept; the number removed.
  int RemoveExpired(std::chrono::system_clock::time_point now) const;

 private:
  std::string startFolder_;
  int keepDays_;
  std::string folder_;
};

}  // namespace cardlink

#endif  // CARDLINK_SERVE_PHOTO_KEEPING_H_
