# The Debian package: cpack -G DEB (scripts/package) gives
# listenkamm_<version>_<arch>.deb with its dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME listenkamm)
set(CPACK_PACKAGE_VENDOR Tannwerk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tannwerk <support@tannwerk.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "remove duplicate entries from text lists / Doubletten aus Textlisten entfernen")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tannwerk <support@tannwerk.example>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.tannwerk.example/")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found by nobody's linker: Qt's platform plugins (without them the window
# cannot open), its German translations, the browser and mail hand-off, and
# the fonts the about window is laid out for.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils, fonts-liberation2")
# The extended description; the summary above is the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Listenkamm removes duplicate entries from text list files such as address,
customer or article lists. It keeps the first occurrence of every entry in
file order, drops later duplicates and empty lines, and keeps the untouched
file as a backup with .BAK appended. Upper and lower case may count as the
same; for lists with several columns only the first column decides. The
window speaks German; listenkamm-cli filters lists from scripts.

Listenkamm entfernt doppelte Einträge aus Textlisten wie Adress-, Kunden-
oder Artikellisten. Von jedem Eintrag bleibt das erste Vorkommen in der
Reihenfolge der Datei; spätere Doubletten und leere Zeilen fallen weg, die
unveränderte Datei bleibt als Sicherung mit angehängtem .BAK erhalten.
Groß- und Kleinschreibung kann gleich zählen; bei Listen mit mehreren
Spalten entscheidet nur die erste. listenkamm-cli filtert Listen aus Skripten.")

include(CPack)
