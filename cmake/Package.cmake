# The manual page and the Debian package: `cpack -G DEB` in the build folder
# (or `cmake --build build --target package`) makes marbelin_<version>_<arch>.deb.

# Debian wants manual pages gzipped, without name and time stamp (-n) so
# that the same source gives the same package.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/Kalvorin.1.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/resources/Kalvorin.1 > ${CMAKE_BINARY_DIR}/Kalvorin.1.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/Kalvorin.1
  COMMENT "Manual page Kalvorin.1.gz"
  VERBATIM)
add_custom_target(manpage ALL DEPENDS ${CMAKE_BINARY_DIR}/Kalvorin.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/Kalvorin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What Debian wants beside the program: the machine-readable copyright and
# the changelog (gzipped like the manual page) in the package's doc folder,
# and the AppStream metadata through which software centres list it.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  COMMENT "Changelog changelog.gz"
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/marbelin)
install(FILES resources/com.example.marbelin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME marbelin)

# The changelog's newest entry and the metadata's newest release name the
# project's version: a version raised without them stops here.
file(STRINGS packaging/changelog changelog_head LIMIT_COUNT 1)
file(STRINGS resources/com.example.marbelin.metainfo.xml metainfo_releases REGEX "<release ")
list(GET metainfo_releases 0 metainfo_head)
if(NOT changelog_head MATCHES "^marbelin \\(${PROJECT_VERSION}\\) "
   OR NOT metainfo_head MATCHES "version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "packaging/changelog and resources/com.example.marbelin.metainfo.xml "
    "need an entry for version ${PROJECT_VERSION} at the top")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME marbelin)
# All four parts; CPack would otherwise drop the fourth.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Hellwerk)
set(CPACK_PACKAGE_CONTACT "Hellwerk <marbelin@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Anrufprotokoll und Anrufmeldungen von Telefonanlage, Router oder Modem")
set(CPACK_PACKAGE_DESCRIPTION
  "Marbelin lebt im Infobereich der Kontrollleiste und liest, was eine
Telefonanlage, der Anrufmonitor eines Routers oder ein Caller-ID-Modem
meldet: über eine serielle Schnittstelle oder über das Netzwerk (TCP).
Alles Empfangene kommt unverändert in eine Anrufdatei; die Zeilen werden
als Anrufe gelesen (Anrufmonitor, Caller-ID-Blöcke, SMDR-Datensätze) und
als Desktop-Meldungen angezeigt, mit Namen aus einem Telefonbuch (vCard,
CSV oder Router-Export). Ein Fenster zeigt die Anrufdatei mit neuen
Zeilen sofort und schickt eingegebene Befehle an das Gerät. Das Programm
startet auf Wunsch mit der Sitzung; eine systemd-Benutzereinheit lässt
es ohne Bildschirm laufen. Die Einstellungen stehen in einer INI-Datei.
Die Oberfläche ist deutsch.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build is RelWithDebInfo; the package gets the stripped program.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Qt's own German texts (standard buttons) and the Liberation fonts that
# stand in for Courier New and friends are loaded at run time, not linked.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
