# make run  - installs what is missing, builds and starts the game
# make test - installs what is missing, builds and runs every test
# make fuzz  - every fuzz target for FUZZ_SECONDS each (libFuzzer, clang, build-fuzz/)
# make bench - the benchmarks and start-up timing, as ratios (build-bench/)
# make sanitize / valgrind / soak - the test suite under ASan+UBSan (build-asan/),
#   a 20,000-tick replay under memcheck, the 1,000,000-tick soak (SOAK_TICKS)
# make windows - installs the mingw-w64 cross compiler and Wine when missing,
#   builds the native Windows program build-windows/grindlor.exe
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test setup build clean windows fuzz bench sanitize valgrind soak

run: build
	./$(BUILD)/grindlor

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

setup:
	./scripts/setup-debian.sh

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD)

FUZZ_SECONDS ?= 180
SOAK_TICKS ?= 1000000

fuzz: setup
	./scripts/fuzz.sh $(FUZZ_SECONDS)

bench: setup
	./scripts/bench.sh

sanitize: setup
	./scripts/sanitize.sh

valgrind: build
	BUILD=$(BUILD) ./scripts/valgrind.sh 20000

soak: build
	./tools/soak/soak.py --ticks $(SOAK_TICKS) --replay $(BUILD)/grindlor-replay

WINDOWS_BUILD ?= build-windows
WINDOWS_PACKAGES = cmake make g++-mingw-w64-x86-64-win32 wine wine64

windows:
	@missing=""; \
	for p in $(WINDOWS_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  $$sudo apt-get update -qq && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@echo "Built $(WINDOWS_BUILD)/grindlor.exe"
