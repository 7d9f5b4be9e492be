# Thin wrappers over CMake's presets (CMakePresets.json). Each target first
# installs the Debian packages it needs that are missing.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: deps web-deps test-deps build run web test bench clean

deps:
	@scripts/install-deps run

web-deps:
	@scripts/install-deps web

test-deps:
	@scripts/install-deps run web test

# The programs alone: what running them needs.
build: deps
	@cmake --preset plain >/dev/null
	@cmake --build --preset plain -j $(JOBS) --target digitloom digitloom-render

run: build
	./build/plain/digitloom

# The web page: index.html, digitloom.js and digitloom.wasm in build/plain/web.
web: deps web-deps
	@cmake --preset plain >/dev/null
	@cmake --build --preset plain -j $(JOBS) --target web
	@echo "The page is in build/plain/web; to open it: cd build/plain/web && python3 -m http.server"

# Every test in the plain build, then the same tests but the long soak under
# AddressSanitizer with UndefinedBehaviorSanitizer, and under ThreadSanitizer.
test: test-deps
	@set -e; for preset in plain asan tsan; do \
	  cmake --preset $$preset >/dev/null; \
	  cmake --build --preset $$preset -j $(JOBS); \
	  ctest --preset $$preset -j $(JOBS); \
	done

# Google Benchmark programs for the per-frame and per-pass work and for
# digitloom-render's still of frame 200,000, then the real program paced on a
# private X server (CPU, memory, frame rate), then the web page in Chromium
# (module size, first frame, main-thread time, frame rate).
bench: test-deps
	@cmake --preset plain >/dev/null
	@cmake --build --preset plain -j $(JOBS) --target pattern_bench render_bench web
	./build/plain/bench/pattern_bench
	./build/plain/bench/render_bench
	bench/paced-run
	node bench/web-run.mjs build/plain/web

clean:
	rm -rf build
