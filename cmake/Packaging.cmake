# A Debian package built by CPack: `make package`, or `cpack` in the build
# directory. It holds what `cmake --install` lays out, below /usr.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME bouncing-ball)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
# Debian's own name for the file: bouncing-ball_<version>_<architecture>.deb.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)

# The project maintains its package, as a team, not one of its members.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER
    "bouncing-ball developers <bouncing-ball@example.org>")
# Debian's games section would want the program in /usr/games, which is not
# on root's PATH nor on the one `cmake --install --prefix ~/.local` relies
# on; in /usr/bin, a graphical program that fits no narrower section belongs
# to x11.
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ball bouncing in a framed field")
# CPack keeps the line breaks of the long description and adds none, so the
# lines are broken here to stay within the width Debian's tools expect.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "A small desktop toy: a ball bounces inside a framed field, one step"
    "every 20 ms. Two buttons start and stop it, eight colours are offered"
    "for it, and a scroll bar sets its speed from 0 to 100 pixels per step.")

# dpkg-shlibdeps finds the libraries the program links, Qt's among them. What
# Qt loads at run time by name is listed by hand: the platform plugins for X11
# and Wayland, the toolkit's translations of its own texts, and the font with
# the Japanese glyphs of the speed label.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, qt6-translations-l10n, fonts-ipafont-gothic")

include(CPack)
