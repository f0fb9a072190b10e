# The Debian package (`scripts/package`, or `cpack` in a build tree): what `cmake --install`
# installs, under /usr, with the documents Debian asks of every package. The libraries it needs
# come from dpkg-shlibdeps. Two needs are out of its reach and named here: Qt's platform plugins,
# which Qt loads at run time (without them no window opens), and the font the windows are drawn
# in.

# Debian's documents: the copyright, the changelog (compressed as Debian wants it: gzip -9n) and
# a manual page.
set(LUTEM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/lutem-mp3-recorder)
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in
               ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz ${PROJECT_BINARY_DIR}/debian/lutem-mp3-recorder.1.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${PROJECT_BINARY_DIR}/debian/changelog
    COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/data/lutem-mp3-recorder.1
            > ${PROJECT_BINARY_DIR}/debian/lutem-mp3-recorder.1.gz
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog ${PROJECT_SOURCE_DIR}/data/lutem-mp3-recorder.1
    COMMENT "Compressing the changelog and the manual page")
add_custom_target(lutem_debian_docs ALL
    DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz
            ${PROJECT_BINARY_DIR}/debian/lutem-mp3-recorder.1.gz)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright
              ${PROJECT_BINARY_DIR}/debian/changelog.gz
        DESTINATION ${LUTEM_DOC_DIR})
install(FILES ${PROJECT_BINARY_DIR}/debian/lutem-mp3-recorder.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lutem-mp3-recorder)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Lutem)
set(CPACK_PACKAGE_CONTACT "Lutem <packages@lutem-mp3-recorder.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sound recorder that records straight into MP3 files")
set(CPACK_PACKAGE_DESCRIPTION
    "Lutem MP3 Recorder records what arrives at a sound input (a microphone, a
webcam, line-in or what the computer plays) straight into MP3 files named
after the moment each recording started. Its window lists the recordings
with their date, duration and size, and plays, renames, deletes and drags
them into other programs. A level meter shows the input, and two sliders set
the recording and playback volumes. The interface is in French. It records
through PulseAudio or PipeWire.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${LUTEM_MAKER_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Appended to by dpkg-shlibdeps' findings.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation2")
# qt6-wayland: the recorder's windows as a native Wayland client, on Wayland desktops.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, pulseaudio | pipewire-pulse, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
