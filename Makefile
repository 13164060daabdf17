# The two commands of the README: `make run` and `make test`. Each installs
# what a fresh Debian 12 machine lacks, configures a Release build in build/,
# builds, and then runs the program or every test.

BUILD_DIR := build
JOBS := $(shell nproc 2>/dev/null || echo 2)

# What building needs; the build includes the test binaries, so GoogleTest too.
BUILD_PACKAGES := cmake make g++ qt6-base-dev qt6-qpa-plugins libgl-dev libgtest-dev fonts-ipafont-gothic
# What running the tests needs on top: a virtual X display with a window
# manager, input and window-property tools, and screenshots.
TEST_PACKAGES := xvfb xauth openbox xdotool x11-utils imagemagick

.PHONY: run test build configure clean

run: build
	./$(BUILD_DIR)/bouncing-ball

test: PACKAGES += $(TEST_PACKAGES)
test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

PACKAGES = $(BUILD_PACKAGES)
configure:
	@tools/install-packages $(PACKAGES)
	@[ -f $(BUILD_DIR)/CMakeCache.txt ] || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

clean:
	rm -rf $(BUILD_DIR)
