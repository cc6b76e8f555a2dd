// A host that embeds the plug-in: the example of docs/embedding.md, whose code is included as
// the document shows it, so that the example and what is built from it cannot part.
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/hardware.h"
#include "host/host_settings.h"

int main() {
#include "embedding_example.inc"
  return 0;
}
