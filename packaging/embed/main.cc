// A host that embeds the plug-in: the README's example, whose code is included as the README
// shows it, so that the example and what is built from it cannot part.
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/hardware.h"

int main() {
#include "readme_example.inc"
  return 0;
}
