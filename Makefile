# The two commands of the README: `make run` and `make test`. Each installs
# what a fresh Debian 12 machine lacks, configures a Release build in build/,
# builds, and then runs the program or every test.

BUILD_DIR := build
JOBS := $(shell nproc 2>/dev/null || echo 2)

# What building and running need: the build includes the test binaries, so
# GoogleTest too; the toolkit's X11 and Wayland platforms; the Japanese font.
BUILD_PACKAGES := cmake make g++ qt6-base-dev qt6-qpa-plugins qt6-wayland libgl-dev libgtest-dev \
	fonts-ipafont-gothic
# What running the tests needs on top: a virtual X display with a window
# manager, input and window-property tools, and screenshots; a private D-Bus
# session with the accessibility bus and a screen reader's client library; a
# headless Wayland compositor; for the package tests also what `make package`
# needs, the desktop entry checker and an SVG renderer.
TEST_PACKAGES := xvfb xauth openbox xdotool x11-utils imagemagick \
	dbus-bin dbus-daemon dbus-session-bus-common at-spi2-core python3 python3-pyatspi weston \
	dpkg-dev file desktop-file-utils librsvg2-bin
# What `make package` needs on top of building: dpkg-shlibdeps, which works
# out the package's library dependencies, and file, with which CPack finds the
# programs to hand it.
PACKAGE_PACKAGES := dpkg-dev file

.PHONY: run test build configure clean

run: build
	./$(BUILD_DIR)/bouncing-ball

test: PACKAGES += $(TEST_PACKAGES)
test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The Debian package, made by CPack in build/package/.
.PHONY: package
package: PACKAGES += $(PACKAGE_PACKAGES)
package: build
	cpack --config $(BUILD_DIR)/CPackConfig.cmake

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

PACKAGES = $(BUILD_PACKAGES)
configure:
	@tools/install-packages $(PACKAGES)
	@[ -f $(BUILD_DIR)/CMakeCache.txt ] || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

clean:
	rm -rf $(BUILD_DIR)
