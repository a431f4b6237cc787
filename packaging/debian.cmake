# The Debian package (cpack -G DEB, run by scripts/package.sh): what
# `cmake --install` puts under /usr, with the package's dependencies on
# Debian's library packages found by dpkg-shlibdeps from the program's
# linked libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Quorvel developers")
set(CPACK_PACKAGE_CONTACT "Quorvel developers <muu@quorvel.test>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small cow that walks on the top of your windows")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Only the program's own files: the tests and tools install nothing.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};quorvel;ALL;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quorvel_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION x11)  # programs under /usr/games alone may say games
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://quorvel.test")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The information box opens its links with xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
# SDL2 plays the moo; the program opens it only when it moos, and stays
# silent without it, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0")
# The long description; CPack puts the summary first and indents the rest.
set(CPACK_PACKAGE_DESCRIPTION
    "A small cow lives on your X11 desktop. It drops in from the top of the
screen, lands on the top edge of your windows, walks along them, turns
round at their ends, moos now and then and falls when the window under it
goes away. Two cows that meet turn round. Drag it with the mouse;
right-click it for a menu to make it faster or slower, or to close it.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
