# Entry points: `make demo` reads the default card on the simulated reader; `make test` builds
# with sanitizers and runs every test; `make check` runs the unit tests of the release build in
# seconds. They install the missing Debian packages first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build

# What the release build and the program folder need (make build, dist, demo), and what the
# tests add (make test and the rest). cpp-httplib is the tests' HTTP client; dpkg-dev:
# `apt-get source`, for its header-only form in the ThreadSanitizer build, and dpkg-shlibdeps
# with file for the packages; clang-format for the layout check of the sources; fonts-wqy-zenhei:
# Chinese glyphs for the browser test's page and its screenshots; python3: the C library's
# Python binding and its package test (the Node.js binding's test takes koffi from npm); ccache:
# the compiler cache.
BUILD_PACKAGES := cmake make g++ pkg-config libace-dev libinih-dev nlohmann-json3-dev \
  libcli11-dev libpng-dev
TEST_PACKAGES := googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev \
  libcpp-httplib-dev chromium fonts-wqy-zenhei dpkg-dev file lintian clang-format python3 ccache
DEBIAN_PACKAGES := $(BUILD_PACKAGES) $(TEST_PACKAGES)

# make bench: valgrind for the instruction counts (callgrind), strace for the system calls.
BENCH_PACKAGES := valgrind strace

# The Windows builds (make windows, make test-windows), 64-bit in $(WINDOWS_BUILD) and 32-bit in
# $(WINDOWS32_BUILD): MinGW-w64 for both targets, Wine to run their tests (the 32-bit loader
# comes from Debian's i386 architecture, wine32:i386), dpkg-dev for `apt-get source` (ACE's
# source), NSIS for the installers, and Xvfb: a display for the windowless program's test.
WINDOWS_PACKAGES := g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine64 dpkg-dev nsis xvfb xauth
WINDOWS_I386_PACKAGES := wine32:i386
WINDOWS_BUILD = $(BUILD)/windows
WINDOWS32_BUILD = $(BUILD)/windows32

,:= ,
# The compilers run through ccache where it is installed (make test installs it): a build in any
# build folder or clone on this machine takes the objects that another compiled from the same
# sources with the same flags. Paths under this folder are hashed relative to it
# (CCACHE_BASEDIR) and the build folder is not hashed (CCACHE_NOHASHDIR; the debugging
# information then names the folder that compiled first); CCACHE_DEPEND reads the headers from
# the compiler's dependency file, so that a miss costs no preprocessor run of its own.
# `ccache -s` shows the hits; a first build on a machine has none and costs what it did.
LAUNCHER = $(if $(shell command -v ccache),'env;CCACHE_BASEDIR=$(CURDIR);CCACHE_NOHASHDIR=true;CCACHE_DEPEND=true;ccache')
COMPILER_LAUNCHER = -DCMAKE_C_COMPILER_LAUNCHER=$(LAUNCHER) -DCMAKE_CXX_COMPILER_LAUNCHER=$(LAUNCHER)
CONFIGURE = cmake -S . -B $(BUILD)/$(1) -DCMAKE_BUILD_TYPE=$(2) $(COMPILER_LAUNCHER) $(3) >/dev/null

.PHONY: all deps build-deps package test-package windows-package test-windows-package
.PHONY: windows-deps windows windows64 windows32 test-windows test-windows64 test-windows32 windows-demo build dist demo check test test-asan test-tsan fuzz bench clean

all: build

# Installs what is missing (as root), or says the one line to run.
deps:
	@missing=""; for p in $(DEBIAN_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q $$missing >/dev/null || exit 1; \
	  else \
	    echo "Missing packages. Run: sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

build-deps:
	@$(MAKE) --no-print-directory deps DEBIAN_PACKAGES="$(BUILD_PACKAGES)"

# The release build, with its tests once they can be built (BUILD_TESTING, CMakeLists.txt).
build: build-deps
	$(call CONFIGURE,release,RelWithDebInfo,)
	cmake --build $(BUILD)/release -j$(JOBS)

# The program folder build/release/dist, laid out by the build; copy it anywhere.
dist: build-deps
	$(call CONFIGURE,release,RelWithDebInfo,)
	cmake --build $(BUILD)/release -j$(JOBS) --target dist
	@echo "The program folder: $(BUILD)/release/dist"

# Reads the default card of the simulated reader inside the program folder, so that the
# module finds config/hardware.ini and files the photo under dist/img/. Builds only what the
# program folder holds.
demo: dist
	@echo "== cardlink read, in the program folder $(BUILD)/release/dist (simulated reader, default card)"
	@cd $(BUILD)/release/dist && ./cardlink sim reset >/dev/null && ./cardlink read --answer no

# The unit tests (label "unit") of the release build, without sanitizers: the quick check
# while working. `make test` runs everything.
check: deps
	$(call CONFIGURE,release,RelWithDebInfo,-DBUILD_TESTING=ON)
	cmake --build $(BUILD)/release -j$(JOBS)
	cd $(BUILD)/release && ctest --output-on-failure -j$(JOBS) -L '^unit$$'

test-asan: deps
	$(call CONFIGURE,asan,Debug,-DCARDLINK_SANITIZE=address$(,)undefined)
	cmake --build $(BUILD)/asan -j$(JOBS)
	cd $(BUILD)/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS)

# ThreadSanitizer runs the tests labelled concurrency, and builds only their programs.
test-tsan: deps
	$(call CONFIGURE,tsan,Debug,-DCARDLINK_SANITIZE=thread -DCARDLINK_TESTS_LABELED=concurrency)
	cmake --build $(BUILD)/tsan -j$(JOBS)
	cd $(BUILD)/tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j$(JOBS) -L concurrency --no-tests=ignore

# The Debian packages in $(BUILD)/package/packages: cardlink, cardlink-sim, libcardhost1,
# libcardhost-dev, libcardlink1 and libcardlink-dev (the C library), made by CPack from the release build installed under /usr. Their test
# (packaging/test-package.sh) installs them with dpkg when run as root.
package: build-deps
	@$(MAKE) --no-print-directory deps DEBIAN_PACKAGES="dpkg-dev file"
	$(call CONFIGURE,package,RelWithDebInfo,-DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr)
	cmake --build $(BUILD)/package -j$(JOBS)
	cd $(BUILD)/package && cpack -G DEB >/dev/null && ls packages/*.deb
test-package: deps package
	bash packaging/test-package.sh $(BUILD)/package/packages

# The Windows parts come last, so that the closing summary is a Windows ctest's.
test: test-asan test-tsan fuzz test-package test-windows-package test-windows

# The fuzz targets (fuzz/), built with clang and libFuzzer, each run FUZZ_SECONDS from its seeds,
# JOBS of them at a time.
FUZZ_SECONDS ?= 10
fuzz: deps
	cmake -S fuzz -B $(BUILD)/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  $(COMPILER_LAUNCHER) >/dev/null
	cmake --build $(BUILD)/fuzz -j$(JOBS)
	bash fuzz/run.sh $(BUILD)/fuzz $(FUZZ_SECONDS) $(JOBS)

# The module's own cost, in a Release build without sanitizers: the timed rows, then the counted
# figures (instructions under callgrind, system calls under strace) and what `cardlink read`
# costs as a whole process in the build's program folder.
bench: deps
	@$(MAKE) --no-print-directory deps DEBIAN_PACKAGES="$(BENCH_PACKAGES)"
	$(call CONFIGURE,bench,Release,)
	cmake --build $(BUILD)/bench -j$(JOBS) --target cardlink_bench cardlink_serve_bench \
	  cardlink_checks_bench cardlink_watch_bench dist
	$(BUILD)/bench/bin/cardlink_bench --benchmark_color=false
	$(BUILD)/bench/bin/cardlink_serve_bench
	$(BUILD)/bench/bin/cardlink_checks_bench --benchmark_color=false
	$(BUILD)/bench/bin/cardlink_watch_bench
	bash bench/instructions.sh $(BUILD)/bench/bin/cardlink_bench
	bash bench/cli_cost.sh $(BUILD)/bench/dist

clean:
	rm -rf $(BUILD)

# The Windows module cardlink_SDT.dll, the host DLL, the stand-ins and the tests, cross-compiled
# with MinGW-w64 for 64-bit and for 32-bit Windows (docs/windows.md). The part of ACE that they
# link is built for Windows once per build folder.
windows-deps:
	@$(MAKE) --no-print-directory deps DEBIAN_PACKAGES="$(WINDOWS_PACKAGES)"
	@if ! dpkg --print-foreign-architectures | grep -qx i386; then \
	  if [ "$$(id -u)" = 0 ]; then echo "Adding the i386 architecture"; dpkg --add-architecture i386; \
	  else echo "Missing the i386 architecture. Run: sudo dpkg --add-architecture i386"; exit 1; fi; \
	fi
	@$(MAKE) --no-print-directory deps DEBIAN_PACKAGES="$(WINDOWS_I386_PACKAGES)"

# windows-build ARCH FOLDER TOOLCHAIN
define windows-build
	bash cmake/build-ace-mingw.sh $(2)/ace-mingw $(JOBS) $(1)
	cmake -S . -B $(2) -DCMAKE_TOOLCHAIN_FILE=$(3) $(COMPILER_LAUNCHER) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCARDLINK_ACE_ROOT=$(abspath $(2))/ace-mingw/ace >/dev/null
	cmake --build $(2) -j$(JOBS)
endef

windows: windows64 windows32
windows64: deps windows-deps
	$(call windows-build,x86_64,$(WINDOWS_BUILD),cmake/mingw-w64.cmake)
windows32: deps windows-deps
	$(call windows-build,i686,$(WINDOWS32_BUILD),cmake/mingw-w64-i686.cmake)

# Every test of both Windows builds under Wine. A test that fails is run once more: now and
# then Wine does not start a program at all under load (the test fails at once with no output);
# a real failure fails twice.
WINDOWS_CTEST = ctest --output-on-failure -j$(JOBS) --repeat until-pass:2
test-windows: test-windows64 test-windows32
test-windows64: windows64
	cd $(WINDOWS_BUILD) && $(WINDOWS_CTEST)
test-windows32: windows32
	cd $(WINDOWS32_BUILD) && $(WINDOWS_CTEST)

# The zips and installers of both Windows program folders, in $(WINDOWS_BUILD)/packages and
# $(WINDOWS32_BUILD)/packages: cardlink-<version>-win64.zip (win32), the simulated reader's
# part -sim.zip to unpack into the same folder, and the installer cardlink-<version>-win64.exe.
# Their test unpacks the zips and runs the installer under Wine.
windows-package: windows
	cd $(WINDOWS_BUILD) && cpack >/dev/null && ls packages/*.zip packages/*.exe
	cd $(WINDOWS32_BUILD) && cpack >/dev/null && ls packages/*.zip packages/*.exe
test-windows-package: windows-package
	bash packaging/test-windows-zips.sh $(WINDOWS_BUILD)/packages $(WINDOWS32_BUILD)/packages

# cardlink.exe under Wine reads the default card of the simulated reader in each Windows
# program folder: the module binds the stand-ins from hardware\sdt\ with LoadLibraryA and files
# the photo under img\.
windows-demo: windows
	@for dist in $(WINDOWS_BUILD)/dist $(WINDOWS32_BUILD)/dist; do \
	  echo "== cardlink.exe read --json, under Wine, in the program folder $$dist" && \
	  (cd $$dist && rm -rf img && $(abspath cmake/wine-run.sh) ./cardlink.exe sim reset >/dev/null && \
	   $(abspath cmake/wine-run.sh) ./cardlink.exe read --json --answer no && \
	   echo "== the photo: $$(ls img/*.bmp)" && head -c 2 img/*.bmp | grep -q BM && \
	   echo "   a bitmap (BM), $$(wc -c <img/*.bmp) bytes") || exit 1; \
	done
