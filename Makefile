# make run  - installs what is missing, builds and starts the game
# make test - installs what is missing, builds and runs every test
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test setup build clean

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
