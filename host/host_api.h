// Export macro of the host library (cardhost). On Windows the host's classes and functions are
// exported from its DLL and imported by the plug-in and the tool; elsewhere they are visible.
#ifndef CARDLINK_HOST_HOST_API_H_
#define CARDLINK_HOST_HOST_API_H_

#if defined(_WIN32)
#if defined(CARDHOST_BUILDING)
#define HOST_API __declspec(dllexport)
#else
#define HOST_API __declspec(dllimport)
#endif
#else
#define HOST_API __attribute__((visibility("default")))
#endif

#endif  // CARDLINK_HOST_HOST_API_H_
