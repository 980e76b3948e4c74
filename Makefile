# Each target first installs the Debian packages it needs and no others
# (scripts/install-packages.sh, by named set), then builds only what it runs.
# Not root, with a package missing and no sudo that can be used, the
# installer prints the apt-get line to run as root and the target stops there.
# make run  - the game alone: builds the grindlor target and starts it
# make test - the tree with every test (GRINDLOR_TESTS=ON), then ctest
# make fuzz  - every fuzz target for FUZZ_SECONDS each (libFuzzer, clang, build-fuzz/)
# make bench - the benchmarks and start-up timing, as ratios (build-bench/)
# make sanitize / valgrind / soak - the test suite under ASan+UBSan (build-asan/),
#   a 20,000-tick replay under memcheck, the 1,000,000-tick soak (SOAK_TICKS)
# make windows - the native Windows program build-windows/grindlor.exe,
#   cross-compiled with mingw-w64
# make web - the game for web browsers in build-web/ (index.html, grindlor.js,
#   grindlor.wasm), built with Debian's emscripten
# make serve-web - serves build-web/ on 127.0.0.1 (WEB_PORT) with python3
# make test-web - the page in headless Chromium against the replay tool
# make rebaseline-demos - the golden demos' check lines (tests/demos) written
#   anew by the replay tool of this tree, their events kept: after an intended
#   change of the rules, review the diff and commit it
# Only make test sets GRINDLOR_TESTS; the others keep what the tree was
# configured with (a new tree builds no tests), so a make run after a make
# test leaves the tests in place. The benchmarks have a Release tree of their
# own (make bench), never this one.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
INSTALL = ./scripts/install-packages.sh
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGRINDLOR_BENCH=OFF

.PHONY: run test replay clean windows fuzz bench sanitize valgrind soak rebaseline-demos \
	web serve-web test-web

run:
	$(INSTALL) build
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target grindlor
	./$(BUILD)/grindlor

test:
	$(INSTALL) test
	$(CONFIGURE) -DGRINDLOR_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The replay tool alone, for valgrind and the soak.
replay:
	$(INSTALL) build
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target grindlor-replay

clean:
	rm -rf $(BUILD)

FUZZ_SECONDS ?= 180
SOAK_TICKS ?= 1000000

fuzz:
	./scripts/fuzz.sh $(FUZZ_SECONDS)

bench:
	./scripts/bench.sh

sanitize:
	./scripts/sanitize.sh

valgrind: replay
	BUILD=$(BUILD) ./scripts/valgrind.sh 20000

soak: replay
	$(INSTALL) soak
	./tools/soak/soak.py --ticks $(SOAK_TICKS) --replay $(BUILD)/grindlor-replay

rebaseline-demos: replay
	$(INSTALL) soak
	./tests/demos/demos.py rebaseline --replay $(BUILD)/grindlor-replay

WINDOWS_BUILD ?= build-windows

windows:
	$(INSTALL) windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@echo "Built $(WINDOWS_BUILD)/grindlor.exe"

# The web build runs Debian's emscripten with the system's own Python, and
# with Debian's JavaScript modules (acorn) where any node finds them.
WEB_BUILD ?= build-web
WEB_PORT ?= 8000
EMSCRIPTEN_TOOLCHAIN = /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
EMSCRIPTEN_ENV = env NODE_PATH=/usr/share/nodejs EMSDK_PYTHON=/usr/bin/python3

web:
	$(INSTALL) web
	$(EMSCRIPTEN_ENV) cmake -S . -B $(WEB_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(EMSCRIPTEN_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)
	@echo "Built $(WEB_BUILD)/index.html"

serve-web: web
	@echo "Grindlor: http://127.0.0.1:$(WEB_PORT)/"
	/usr/bin/python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_BUILD)

test-web:
	$(INSTALL) web-test
	$(MAKE) --no-print-directory web replay
	/usr/bin/python3 tests/web/test_web.py --web $(WEB_BUILD) --replay $(BUILD)/grindlor-replay
