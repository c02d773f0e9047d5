# Installing the station, and its Debian package (./package.sh, or the build's `package` target).
#
#   /usr/bin/zintar-karaoke                          the program
#   /usr/share/zintar-karaoke/                       its own data: background.jpg, web/ (the phone page),
#                                                    scripts/kiosk-session (the room's own X session),
#                                                    input-method/ (the session's fcitx5 defaults)
#   /usr/share/applications, /usr/share/icons        the desktop entry and its icon
#   /usr/share/man/man1/zintar-karaoke.1.gz          the manual page
#   /lib/systemd/system/zintar-karaoke@.service      the kiosk start: zintar-karaoke@USER.service
#
# Nothing is installed into a station folder: those are the users' own ($XDG_DATA_HOME/zintar-karaoke),
# and installing, upgrading or removing the package never touches them.
include(GNUInstallDirs)
set(KARAOKE_MAINTAINER "Zintar's Karaoke <karaoke@example.com>" CACHE STRING
  "the package's maintainer, as Debian writes one: Name <address>")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(KARAOKE_DATA_DIR ${CMAKE_INSTALL_DATADIR}/zintar-karaoke)
set(KARAOKE_PACKAGING ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS zintar-karaoke RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES assets/background.jpg DESTINATION ${KARAOKE_DATA_DIR})
install(DIRECTORY src/web/page/ DESTINATION ${KARAOKE_DATA_DIR}/web)
install(PROGRAMS ${KARAOKE_PACKAGING}/kiosk-session DESTINATION ${KARAOKE_DATA_DIR}/scripts)
install(DIRECTORY ${KARAOKE_PACKAGING}/input-method/ DESTINATION ${KARAOKE_DATA_DIR}/input-method)
install(FILES ${KARAOKE_PACKAGING}/zintar-karaoke.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KARAOKE_PACKAGING}/zintar-karaoke.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Debian 12 keeps the system's units under /lib (merged with /usr/lib on disk).
install(FILES ${KARAOKE_PACKAGING}/zintar-karaoke@.service DESTINATION /lib/systemd/system)

# The manual page and the changelog, compressed as Debian keeps them (no time stamp in the gzip header).
configure_file(${KARAOKE_PACKAGING}/zintar-karaoke.1 ${CMAKE_BINARY_DIR}/packaging/zintar-karaoke.1 @ONLY)
configure_file(${KARAOKE_PACKAGING}/changelog ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
configure_file(${KARAOKE_PACKAGING}/copyright ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
set(KARAOKE_COMPRESSED ${CMAKE_BINARY_DIR}/packaging/zintar-karaoke.1.gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${KARAOKE_COMPRESSED}
  COMMAND gzip -9nf -k zintar-karaoke.1 changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/zintar-karaoke.1 ${CMAKE_BINARY_DIR}/packaging/changelog
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
add_custom_target(package_documents ALL DEPENDS ${KARAOKE_COMPRESSED})
install(FILES ${CMAKE_BINARY_DIR}/packaging/zintar-karaoke.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${CMAKE_BINARY_DIR}/packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zintar-karaoke)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zintar-karaoke)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Zintar's Karaoke")
set(CPACK_PACKAGE_CONTACT "${KARAOKE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # zintar-karaoke_<version>_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Libraries from dpkg-shlibdeps; besides them what the station runs or draws with: mpv plays the songs,
# ffmpeg makes the demo songs, the AR PL fonts stand in for 標楷體 and 細明體, BabelStone Han and HanaMin
# draw the ideographs they lack, Qt's translations put its message boxes into Chinese, pactl names the
# recorder's default microphone. Then what a bare Debian 12 needs to run a room's kiosk session: Xorg on a virtual
# terminal (its wrapper, which lets the room's user start it, and its input driver), xauth for the
# session's cookie, the sound server, and fcitx5 with 注音 and its Qt 6 module on a D-Bus session bus.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "mpv, ffmpeg, fonts-arphic-ukai, fonts-arphic-uming, fonts-babelstone-han, fonts-hanazono, \
qt6-translations-l10n, pulseaudio-utils, \
xserver-xorg-core, xserver-xorg-legacy, xserver-xorg-input-libinput, xauth, pipewire-pulse | pulseaudio, \
fcitx5, fcitx5-chewing, fcitx5-frontend-qt6, dbus-daemon, dbus-bin")
# The rooms' units stop when the package is removed, and systemd forgets the unit once it is gone.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${KARAOKE_PACKAGING}/postinst ${KARAOKE_PACKAGING}/prerm ${KARAOKE_PACKAGING}/postrm)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups, printer-driver-cups-pdf")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "karaoke song-ordering station for KTV rooms")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Zintar's Karaoke (電腦點歌系統) is a song-ordering station for a Taiwanese
KTV-style room: guests order songs on an on-screen numeric keypad or from
their phones, and the station sings the queue full screen with mpv. A manager
mode keeps the catalog (SQLite, or a venue's PostgreSQL catalog shared by its
rooms) and prints the guests' booklet.
.
The zintar-karaoke@USER service starts the station full screen on a room's
display at boot.")
include(CPack)

if(KARAOKE_TESTS)
  # Packs what this tree built (no rebuild), unpacks it and runs it on an X server of its own.
  add_test(NAME PackageInstallsAndRunsAsARoomInstallsIt
    COMMAND ${KARAOKE_PACKAGING}/../tests/package/package_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
  set_tests_properties(PackageInstallsAndRunsAsARoomInstallsIt PROPERTIES TIMEOUT 300)
  # Chinese typed through the kiosk session's input method into the real 新增歌曲 window, shown alone
  # by song_add_typing in the station's place. Skipped (77) where fcitx5 is not installed.
  add_executable(song_add_typing ${KARAOKE_PACKAGING}/../tests/package/song_add_typing.cpp)
  target_link_libraries(song_add_typing PRIVATE station)
  add_test(NAME KioskSessionTypesChineseWithItsInputMethod
    COMMAND ${KARAOKE_PACKAGING}/../tests/package/input_method_test.sh ${CMAKE_BINARY_DIR}
      $<TARGET_FILE:song_add_typing>)
  set_tests_properties(KioskSessionTypesChineseWithItsInputMethod PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
