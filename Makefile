# Thin wrappers over CMake. Each target first installs what is missing.
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps build run test bench clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B build $(CMAKE_FLAGS) >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	./build/digitloom

# The plain build, then the same tests under AddressSanitizer with
# UndefinedBehaviorSanitizer, and under ThreadSanitizer.
test: build
	cd build && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B build-asan $(CMAKE_FLAGS) -DDIGITLOOM_SANITIZE=address,undefined >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)
	@cmake -S . -B build-tsan $(CMAKE_FLAGS) -DDIGITLOOM_SANITIZE=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	cd build-tsan && ctest --output-on-failure -j $(JOBS)

# Google Benchmark programs for the per-frame and per-pass work and for
# digitloom-render's still of frame 200,000, then the real program paced on a
# private X server (CPU, memory, frame rate).
bench: build
	./build/bench/pattern_bench
	./build/bench/render_bench
	bench/paced-run

clean:
	rm -rf build build-asan build-tsan build-count
