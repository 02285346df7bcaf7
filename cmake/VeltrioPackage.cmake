# The Debian package: `cpack -G DEB` in the build tree makes veltrio-setup_<version>-1_amd64.deb
# (with a Debian revision, as a package made apart from the program's own sources is).
# The version is project(VERSION); the release date is the one in the AppStream metadata.

set(CPACK_PACKAGE_NAME veltrio-setup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Veltrio Playlist Setup developers")
set(CPACK_PACKAGE_CONTACT "Veltrio Playlist Setup developers <playlist-setup@veltrio.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepare the SD card of the Veltrio show player")
# Debian wants the extended description in lines under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION [=[
The Veltrio is a small MP3 player without a screen, made for shows: theatre
sound cues, museum exhibits, haunted attractions and props. It plays from an
SD card, holds ten playlists chosen with a selector, follows a wireless remote
and switches eight outputs, such as lights or motors, in time with the sound.

Veltrio Playlist Setup is the desktop program that prepares that card: it
builds playlists from the MP3 files on the card, gives tracks automatic
pauses, output switching, a fade and a volume, plays an entry through the
computer's speakers and prints playlists. Everything is kept on the card, in
the plain text files the player reads.]=])
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://veltrio.org/playlist-setup/)
# Dependencies come from the libraries the binary links (dpkg-shlibdeps, package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plugins, so the binary does not name them: the SVG icon engine.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Directories 0755 whatever the umask of the one who packs.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_VERSION ${CPACK_PACKAGE_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(VELTRIO_DEBIAN_VERSION ${CPACK_DEBIAN_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})

# Debian's own documentation files: the copyright and the changelog, gzip'd without a timestamp.
file(READ ${PROJECT_SOURCE_DIR}/desktop/org.veltrio.PlaylistSetup.metainfo.xml.in metainfo)
string(REGEX MATCH "<release version=\"@PROJECT_VERSION@\" date=\"([0-9-]+)\"" _ "${metainfo}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "The AppStream metadata has no release date for this version")
endif()
execute_process(COMMAND env LC_ALL=C date -u -R -d "${CMAKE_MATCH_1} 12:00"
                OUTPUT_VARIABLE VELTRIO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(debian_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.Debian.in ${debian_dir}/changelog.Debian @ONLY)
add_custom_command(
  OUTPUT ${debian_dir}/changelog.Debian.gz
  COMMAND gzip -9nc changelog.Debian > changelog.Debian.gz
  DEPENDS ${debian_dir}/changelog.Debian
  WORKING_DIRECTORY ${debian_dir}
  VERBATIM)
add_custom_target(veltrio_debian_changelog DEPENDS ${debian_dir}/changelog.Debian.gz)
add_dependencies(veltrio-setup veltrio_debian_changelog)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${debian_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME})

include(CPack)
