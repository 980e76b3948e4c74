# make run  - installs what is missing, builds and starts the game
# make test - installs what is missing, builds and runs every test
# make windows - installs the mingw-w64 cross compiler and Wine when missing,
#   builds the native Windows program build-windows/grindlor.exe
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test setup build clean windows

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
