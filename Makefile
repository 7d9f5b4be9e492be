# Thin wrappers over CMake's presets (CMakePresets.json). Each target first
# installs the Debian packages it needs that are missing.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: deps web-deps test-deps package-deps build run web windows test bench package preview clean

deps:
	@scripts/install-deps run

web-deps:
	@scripts/install-deps web

test-deps:
	@scripts/install-deps run web test package windows

package-deps:
	@scripts/install-deps run package

# The programs alone: what running them needs.
build: deps
	@cmake --preset plain >/dev/null
	@cmake --build --preset plain -j $(JOBS) --target digitloom digitloom-render digitloom-saver

run: build
	./build/plain/digitloom

# The web page: index.html, digitloom.js and digitloom.wasm in build/plain/web
# (the module from the web preset's build, which the plain build runs).
web: deps web-deps
	@cmake --preset plain >/dev/null
	@cmake --build --preset plain -j $(JOBS) --target web
	@echo "The page is in build/plain/web; to open it: cd build/plain/web && python3 -m http.server"

# digitloom for Windows, cross-built with MinGW-w64: build/windows/
# digitloom-VERSION-windows-x64.zip, with digitloom.exe, the screen saver
# digitloom.scr, the licence and how to run and install them.
windows: deps
	@scripts/install-deps windows
	@CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) cmake --workflow --preset windows >/dev/null
	@ls build/windows/digitloom-*-windows-x64.zip

# Every test in the plain build (the package's and the web page's among
# them), then the same tests but the long soak, the package's and the web
# page's under AddressSanitizer with UndefinedBehaviorSanitizer, and under
# ThreadSanitizer: the three builds one after another, the tests that
# measure no time side by side, and those that do alone (scripts/run-tests).
test: test-deps
	@JOBS=$(JOBS) scripts/run-tests

# Google Benchmark programs for the per-frame and per-pass work and for
# digitloom-render's still of frame 200,000, then the real program paced on a
# private X server (CPU, memory, frame rate), then the CPU of the screen saver
# full screen at 1920 x 1080 and 3840 x 2160 beside the 800 x 600 window and
# one such pass's CPU on each side unpaced, what showing the page costs the machine against bench/yardstick.cpp, the
# window on Weston against Xvfb, and
# the web page in Chromium and Firefox ESR (sizes, first frame, main-thread
# and worker time beside the desktop program's, frame rate).
bench: test-deps
	@cmake --preset plain >/dev/null
	@cmake --build --preset plain -j $(JOBS) --target pattern_bench render_bench web digitloom
	./build/plain/bench/pattern_bench
	./build/plain/bench/render_bench
	bench/paced-run
	bench/saver-cost
	bench/pass-cost
	bench/machine-cost
	bench/wayland-run
	node bench/web-run.mjs build/plain/web

# The Debian package, build/package/digitloom_VERSION_ARCH.deb, from its own
# build (optimised, no tests).
package: package-deps
	@JOBS=$(JOBS) scripts/build-package

# The README's animated preview, docs/preview.gif: the first five seconds,
# five images a second, written by digitloom-render and cut by gifsicle to
# 320 x 240 of the page (the whole page would take some 10 MB).
preview: build
	@scripts/install-deps preview
	./build/plain/digitloom-render -q -o build/preview-page.gif --from 0 --to 5s --every 40
	gifsicle --crop 240,180+320x240 -O3 -o docs/preview.gif build/preview-page.gif

clean:
	rm -rf build
