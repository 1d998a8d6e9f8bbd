# Debian's packages, made by CPack in a build tree of the program on Linux
# (./scripts/package, or cpack there): one package per install component,
# "pelkora" for the program and "pelkora-eventd" for the demo server, with
# their shared-library dependencies computed by dpkg-shlibdeps. Both are
# native packages of the source "pelkora"; what Debian wants beside the files
# (copyright, changelog, manual pages) comes from packaging/CMakeLists.txt,
# the hardening from PELKORA_HARDENING. Included by the top-level
# CMakeLists.txt before include(CPack).
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/pelkora/pelkora")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Each package's description: the summary line, then the long description.
# (CPACK_PACKAGE_DESCRIPTION_SUMMARY stays unset: CPack would put it in
# front of both as a summary of its own.)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME pelkora)
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION [=[collector of a web event's puzzle pieces
Pelkora watches a web promotion event in which 28 numbered puzzle pieces
are released over time on the organiser's server. Worker threads poll the
server, keep a list of the 28 pieces, announce each new piece (message box,
chime, browser), save every picture address to a GBK text file from which
the next start resumes, and show running statistics.

The window, its messages and the record file are in Chinese.]=])
# Beside the libraries dpkg-shlibdeps finds: a font with Chinese glyphs (the
# window's first, then others that have them) and xdg-open (the browser and
# the text editor), without which the window is unreadable and the openers
# start nothing; Recommends, a sound server for the chime, which Qt
# Multimedia (its FFmpeg back end, in libqt6multimedia6) reaches through
# libpulse: PulseAudio, or PipeWire's pulse server.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS
    "fonts-wqy-microhei | fonts-noto-cjk | fonts-wqy-zenhei, xdg-utils")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse")
set(CPACK_DEBIAN_DEMO_PACKAGE_NAME pelkora-eventd)
set(CPACK_DEBIAN_DEMO_PACKAGE_SOURCE pelkora)
set(CPACK_DEBIAN_DEMO_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_DEMO_DESCRIPTION [=[demo event server for Pelkora
pelkora-eventd plays the web server of the puzzle event that Pelkora
watches: on 127.0.0.1 it answers the polls and serves the pieces' pictures,
releasing the 28 pieces one by one in a seeded order, so that Pelkora can be
tried and tested without the real event.

On request it misbehaves on a share of the polls (server errors, garbage,
oversized, endless or stalled replies, dropped connections), and it can log
every request to a file.]=])
# The file times in the packages (CPACK_PELKORA_SOURCE_DATE_EPOCH).
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/cpack-date.cmake")
