# The two commands of the README: `make run` and `make test`. Each installs
# what a fresh Debian 12 or 13 machine lacks, configures a Release build in
# build/, builds, and then runs the program or every test. Every tree is one of
# CMakePresets.json's: release in build/, sanitize, fuzz and bench each in a
# build-NAME/ of its own.

JOBS := $(shell nproc 2>/dev/null || echo 2)

# What building and running need: the build includes the test binaries, so
# GoogleTest too; the toolkit's X11 and Wayland platforms, and libxcb for the
# one window property the toolkit leaves unset, which CMake's FindX11 finds
# beside libX11; libwayland-client, found by pkg-config, to ask a Wayland
# compositor whether it draws window frames; the toolkit's translations of
# its own texts; the Japanese font; the toolkit's platform interface, through
# which a widget test reports a window's move to another screen as a
# windowing system does; and libdbus, found by pkg-config, with which the
# start asks the session bus for a login just as the toolkit's own
# connection will make it.
BUILD_PACKAGES := cmake make g++ pkg-config qt6-base-dev qt6-qpa-plugins qt6-wayland libgl-dev libx11-dev \
	libxcb1-dev libwayland-dev libgtest-dev qt6-translations-l10n fonts-ipafont-gothic qt6-base-private-dev \
	libdbus-1-dev
# What the fuzz targets need: clang with libFuzzer and its sanitizer
# runtimes, and llvm-symbolizer for readable stacks in a crash report. Each
# is Debian's unversioned name for its release's default LLVM (14 on Debian
# 12, 19 on Debian 13), so one list serves both.
FUZZ_PACKAGES := clang libclang-rt-dev llvm
# What running the tests needs on top: a virtual X display with a window
# manager, the window-property tools with which the desktop sees it start,
# and the input tool that the screen reader's test raises the window with;
# for the tests from outside, which are Python, the X protocol library
# (XTEST input, window properties and screenshots over one connection) and
# Pillow to cut, compare and save screenshots, with ImageMagick kept as the
# independent reader that the screenshot check holds them against, and
# pytest, which runs their tables a row a test; a private
# D-Bus session with the accessibility bus and a screen reader's client library; a
# headless Wayland compositor, weston, with its XWayland, and sway, which
# draws its windows' frames; for the package tests also what `make package`
# needs, the desktop entry checker, an SVG renderer, Debian's package checker,
# the AppStream validator, and man with groff to render the manual page;
# strace, to show that the program writes nothing, and dbus-x11, whose
# dbus-launch would start a session bus for a program that asked for one
# where there is none; clang-format, which the formatting check runs; for the
# short fuzz run what the fuzz targets need; for the colour scheme tests qt6ct,
# a platform theme with a palette of the user's, and python3-dbus with
# python3-gi, which a stand-in for the desktop portal is written in;
# kde-style-breeze for the colour schemes exactly as Plasma ships them (on
# Debian 13 in kde-style-breeze-data, which it depends on), Breeze Light
# among them, which a fresh Plasma profile wears, and
# qt6-gtk-platformtheme, which libqt6gui6 recommends and so an ordinary
# install on GNOME has, whose palette is no scheme of the user's; for the
# tests of the toolkit's texts in German, Japanese and Icelandic, those
# locales themselves: a minimal system has none, and without its locale the
# C library falls back to ASCII, about which the toolkit prints a warning.
# locales-all holds every locale compiled, so none has to be generated as
# root; locales, the C library's locale support, beside it.
TEST_PACKAGES := locales locales-all xvfb xauth openbox xdotool x11-utils imagemagick \
	dbus-bin dbus-daemon dbus-session-bus-common at-spi2-core python3 python3-pyatspi weston xwayland sway \
	python3-xlib python3-pil python3-pytest \
	dpkg-dev file desktop-file-utils librsvg2-bin lintian appstream man-db groff-base strace dbus-x11 \
	clang-format qt6ct python3-dbus python3-gi kde-style-breeze qt6-gtk-platformtheme \
	$(FUZZ_PACKAGES)
# What `make package` needs on top of building: dpkg-shlibdeps, which works
# out the package's library dependencies, and file, with which CPack finds the
# programs to hand it.
PACKAGE_PACKAGES := dpkg-dev file
# What `make bench` needs on top of building: Google Benchmark, and a virtual
# X display with a window manager and an input tool to drive the programs,
# strace to count their system calls, valgrind to count their instructions,
# and gnuplot to draw the picture of the tick intervals. For the start-up
# benchmark on Wayland (`make bench-startup`) the compositors a user logs in
# to, sway and KWin (kwin-wayland, which runs on a virtual output with its
# XWayland), and a login's session bus with its services as Debian ships
# them: dbus-daemon, dbus-monitor and dbus-send (dbus-bin), the
# accessibility bus (at-spi2-core), the desktop portal with its GTK backend,
# the one that answers the colour settings without a desktop of its own
# running, and python3-dbus, with which the benchmark finds the program on
# the buses.
BENCH_PACKAGES := libbenchmark-dev xvfb xauth openbox xdotool x11-utils python3 strace valgrind gnuplot-nox \
	sway xwayland kwin-wayland dbus-daemon dbus-bin at-spi2-core xdg-desktop-portal xdg-desktop-portal-gtk \
	python3-dbus

# What `make test-debian12` and `make test-debian13` need on the machine
# that runs them: mmdebstrap to make the minimal root, and the virtual X
# display with a window manager and the input tool on which `make run` in
# the root shows its window and is closed, and ImageMagick, which keeps a
# screenshot of it.
FRESH_ROOT_PACKAGES := mmdebstrap xvfb xauth x11-utils openbox xdotool imagemagick

.PHONY: run test build configure clean

run: build
	./build/bouncing-ball

test: PACKAGES += $(TEST_PACKAGES)
# CTEST_FLAGS adds to the run, e.g. .ci/run's --output-junit.
test: build
	ctest --preset release -j $(JOBS) $(CTEST_FLAGS)

# The Debian package, made by CPack in build/package/.
.PHONY: package
package: PACKAGES += $(PACKAGE_PACKAGES)
package: build
	cpack --config build/CPackConfig.cmake

# The benchmarks, in build-bench/, printed as one table by bench/run.sh and
# drawn as one picture beside the raw results (see bench/README.md).
.PHONY: bench
bench: PACKAGES += $(BENCH_PACKAGES)
bench:
	@tools/install-packages $(PACKAGES)
	@[ -f build-bench/CMakeCache.txt ] || cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	bench/run.sh build-bench

# The start-up on sway and KWin with a real session bus, on a machine loaded
# three times over its cores: about ten minutes, so a target of its own (see
# bench/README.md).
.PHONY: bench-startup
bench-startup: PACKAGES += $(BENCH_PACKAGES)
bench-startup:
	@tools/install-packages $(PACKAGES)
	@[ -f build-bench/CMakeCache.txt ] || cmake --preset bench
	cmake --build --preset bench -j $(JOBS) --target bench_start_probe bench_baseline_start_probe
	bench/startup.sh build-bench

# Every target built with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer in a Debug tree of its own, and the whole suite
# run there. The suppression files name only what the toolkit and the system
# libraries below it leave behind; see tests/sanitizers/. The sanitizers'
# settings are the sanitize test preset's.
.PHONY: sanitize
sanitize: PACKAGES += $(TEST_PACKAGES)
sanitize:
	@tools/install-packages $(PACKAGES)
	@[ -f build-sanitize/CMakeCache.txt ] || cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j 2 $(CTEST_FLAGS)

# The libFuzzer targets, built with clang in build-fuzz/ and run for a minute
# each from the seeds in fuzz/corpus/, side by side; each prints its number
# of executions. `make test` runs them for ten seconds each (tests/fuzz/).
.PHONY: fuzz
fuzz: PACKAGES += $(FUZZ_PACKAGES)
fuzz:
	@tools/install-packages $(PACKAGES)
	fuzz/run.sh all 60

# Ten minutes of the real program at top speed on a virtual display: its
# resident memory may grow by 1 % at most and the ball must stay on its path.
# `make test` runs one minute of the same (tests/reliability/soak.py).
.PHONY: soak
soak: PACKAGES += $(TEST_PACKAGES)
soak: build
	tests/support/on_desktop.sh soak tests/reliability/soak.py build/bouncing-ball 600

# The README's steps on a fresh minimal Debian 12 or 13, as a new user takes
# them; see tools/fresh-root, and HACKING.md for when to run them. The
# Debian 13 run installs the packages with their recommends, as a user's apt
# does; the Debian 12 run without, as the Makefile asks for them.
.PHONY: test-debian12 test-debian13
test-debian12 test-debian13: PACKAGES = $(FRESH_ROOT_PACKAGES)
test-debian12:
	@tools/install-packages $(PACKAGES)
	tools/fresh-root check bookworm
test-debian13:
	@tools/install-packages $(PACKAGES)
	FRESH_ROOT_RECOMMENDS=yes tools/fresh-root check trixie

build: configure
	cmake --build --preset release -j $(JOBS)

PACKAGES = $(BUILD_PACKAGES)
configure:
	@tools/install-packages $(PACKAGES)
	@[ -f build/CMakeCache.txt ] || cmake --preset release

clean:
	rm -rf build
