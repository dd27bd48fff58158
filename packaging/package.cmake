# The Debian package, made by CPack's DEB generator from an ordinary build tree
# (scripts/package.sh makes dist/telvoro_<version>_amd64.deb). Its version is the
# project version; its Depends are dpkg-shlibdeps' reading of the binaries plus
# what the program needs at run time that no library names.
#
# CPack rather than a debian/ directory with debhelper: the install rules that
# `cmake --install` follows are the package's file list, so the two cannot drift
# apart; the version is the project version, with no debian/changelog to keep in
# step; and any configured build tree packs without building again, so the test
# command packs the loopback build it has just tested and checks that package.
# What debhelper would add on its own is done here by hand: dpkg-shlibdeps
# (CPACK_DEBIAN_PACKAGE_SHLIBDEPS), dpkg-buildflags (scripts/package.sh), the
# stripping of .comment and .note (strip_notes.cmake), gzipped man pages and
# changelog, and dates from SOURCE_DATE_EPOCH.

include(GNUInstallDirs)

# One date for the man pages, the AppStream release and the changelog: the last
# commit's, so that the same tree makes the same package.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE git_result)
  if(git_result EQUAL 0 AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${commit_time})
  endif()
endif()
string(TIMESTAMP TELVORO_MAN_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP TELVORO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(TELVORO_PACKAGE_MAINTAINER "Telvoro developers <telvoro@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")
set(TELVORO_HOMEPAGE "https://telvoro.github.io/" CACHE STRING "Homepage of the Debian package and the AppStream data")
set(TELVORO_APPSTREAM_ID "io.github.telvoro.Telvoro")

set(generated ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/telvoro.metainfo.xml.in ${generated}/${TELVORO_APPSTREAM_ID}.metainfo.xml @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${generated}/changelog @ONLY)
foreach(page telvoro telvoro-resolve)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1.in ${generated}/${page}.1 @ONLY)
endforeach()

# Man pages and the changelog gzipped as Debian ships them (-n: no name or time
# inside, so the bytes depend on the text alone).
set(gzipped)
foreach(file telvoro.1 telvoro-resolve.1 changelog)
  add_custom_command(OUTPUT ${generated}/${file}.gz
                     COMMAND gzip -9nkf ${file}
                     DEPENDS ${generated}/${file}
                     WORKING_DIRECTORY ${generated} VERBATIM)
  list(APPEND gzipped ${generated}/${file}.gz)
endforeach()
add_custom_target(telvoro_package_docs ALL DEPENDS ${gzipped})

install(FILES ${generated}/telvoro.1.gz ${generated}/telvoro-resolve.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${generated}/${TELVORO_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${generated}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/telvoro)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telvoro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Telvoro developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TELVORO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TELVORO_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Not named by any library: the typeface of the Chinese texts of the windows, the
# web process's sandbox (bwrap) and its filtered session bus, the CA
# certificates that the TLS of the notice page and the video pages checks
# against, and GStreamer's decoders of what video sites serve (H.264 and AAC in
# libav, HEVC and more in the bad set). WebKit only recommends the decoders, as
# a browser lives without them; a video player whose videos stay black or
# silent does not, so they are Depends, and an install without recommended
# packages still plays.
# libxml2 reads the head of a page that declares its player; telvoro-resolve
# loads it only then, so no linker sees it.
set(TELVORO_RUNTIME_DEPENDS fonts-wqy-zenhei bubblewrap xdg-dbus-proxy ca-certificates
    gstreamer1.0-libav gstreamer1.0-plugins-bad libxml2)
# A GLib that checks who sent a D-Bus signal (CVE-2024-34397): before the fix,
# any program on the session bus could forge the desktop portal's signals,
# which tell Telvoro that F10 or F11 was pressed. Upstream fixed it in 2.80.1
# (Debian 13 ships 2.84, as libglib2.0-0t64); Debian 12 backported it in
# 2.74.6-2+deb12u1, whose name-owner check broke input methods such as IBus,
# mended in +deb12u2, the first that both checks the sender and lets Chinese be
# typed. dpkg-shlibdeps only asks for the symbols the program uses.
set(TELVORO_GLIB_DEPENDS "libglib2.0-0t64 (>= 2.80.1) | libglib2.0-0 (>= 2.74.6-2+deb12u2)")
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS ${TELVORO_RUNTIME_DEPENDS} "${TELVORO_GLIB_DEPENDS}")
# For the package check, which expects these besides what dpkg-shlibdeps finds.
string(JOIN " " runtime_depends_line ${TELVORO_RUNTIME_DEPENDS})
file(WRITE ${CMAKE_BINARY_DIR}/packaging/runtime-depends.txt "${runtime_depends_line}\n")
# Ruffle draws with WebGL first (Mesa's drivers, llvmpipe at worst) and falls back
# to a slower canvas without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compact video player that stays above all other windows")
# The extended description: CPack puts the summary in front of it, indents each
# line by one space and turns the empty line into Debian's " ." paragraph break.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Telvoro plays the videos of the Chinese video sites Youku, Tudou and LeTV in
a small window that stays on top of all others. Paste the address of a
video page into its address box and press Enter: Telvoro finds the site's
embeddable Flash player in the page and plays it with Ruffle, a Flash
player in WebAssembly that comes with the package.

F10 takes away or gives back the window's frame, F11 hides or shows the
address bar. The telvoro-resolve command prints a page's player address
for scripts.")
set(CPACK_TELVORO_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_notes.cmake)
include(CPack)
