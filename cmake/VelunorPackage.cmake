# The Debian package: `cpack -G DEB` in the build folder. The library dependencies are
# computed from the binaries (dpkg-shlibdeps); what is only loaded at run time is named: the
# SQLite driver through which the help window reads its collection, and the Russian texts of
# Qt's own dialogs.
set(CPACK_PACKAGE_NAME velunor)
set(CPACK_PACKAGE_VENDOR Ostrel)
set(CPACK_PACKAGE_CONTACT "Ostrel <support@velunor.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Household finances: incomes, expenses and account balances")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Velunor Lite keeps the finances of a household: incomes and expenses against accounts in\n"
    "several currencies, transfers, exchanges, debts, reports, graphs and exports, in an\n"
    "encrypted database shared by the members of a family.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://velunor.example/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager")
set(CPACK_STRIP_FILES ON)
# Only the program: the tests and benchmarks are not installed anyway.
set(CPACK_GENERATOR DEB)
include(CPack)
