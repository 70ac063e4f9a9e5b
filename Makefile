# The targets behind the set-up commands (see README): `./gorix run` and
# `./gorix test` install what is missing, make included, and call `make run`
# and `make test`.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps build build-sanitize build-tsan build-fuzz run test test-normal test-sanitize test-tsan bench fuzz clean

all: build

deps:
	@scripts/install-deps.sh

build:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j$(JOBS)

build-sanitize:
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DGORIX_SANITIZE=ON -DGORIX_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j$(JOBS)

# ThreadSanitizer: the plug-in, the hosts and the tests of the threaded paths.
build-tsan:
	cmake -S . -B $(TSAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGORIX_TSAN=ON -DGORIX_BENCHMARKS=OFF -DGORIX_SNAPSHOT=OFF $(CMAKE_FLAGS)
	cmake --build $(TSAN_DIR) -j$(JOBS) --target threads_tests

# The main job: the bundled example patterns, their estimates beside the true
# sources, the results file and one picture per example.
# Builds only the headless host and the plug-in, quietly (the full log in
# $(BUILD_DIR)/build.log).
run: deps
	@JOBS=$(JOBS) scripts/quiet-build.sh $(BUILD_DIR) velmora-headless gorix -- $(CMAKE_FLAGS)
	@scripts/run-examples.sh $(BUILD_DIR)

# Every test, on the normal and on the sanitized build; the threaded paths
# also under ThreadSanitizer.
test: deps test-normal test-sanitize test-tsan

test-normal: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS)

test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j$(JOBS)

test-tsan: build-tsan
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir $(TSAN_DIR) --output-on-failure -j$(JOBS)

# The stain file fuzzers (clang, libFuzzer), each run for SECONDS seconds:
# make fuzz SECONDS=300. See scripts/fuzz.sh for where findings land.
FUZZ_DIR ?= build-fuzz
SECONDS ?= 300

build-fuzz:
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DGORIX_FUZZ=ON -DGORIX_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_DIR) -j$(JOBS) --target fuzz_nfi fuzz_nfix fuzz_dxf fuzz_parse_nfi fuzz_parse_nfix fuzz_parse_dxf

fuzz: build-fuzz
	scripts/fuzz.sh $(SECONDS) $(FUZZ_DIR)

bench: build
	$(BUILD_DIR)/bin/gorix_bench

# Every build folder and the main job's output.
clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR) $(FUZZ_DIR) build build-* out
