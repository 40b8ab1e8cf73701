# The Debian package (scripts/build-deb.sh): `cpack -G DEB` in a build
# folder configured for the prefix /usr. The libraries come from
# dpkg-shlibdeps; what is loaded at run time is named here: Qt's window
# system and SQLite plugins, Qt's Chinese texts and the two CJK fonts the
# forms are drawn in.
set(CPACK_PACKAGE_NAME veldrin)
set(CPACK_PACKAGE_VENDOR Tessaly)
set(CPACK_PACKAGE_CONTACT "${VELDRIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "郵政託運單(標籤)列印系統 - consignment notes and labels for Chunghwa Post")
set(CPACK_PACKAGE_DESCRIPTION
  "For businesses that hand many items to Chunghwa Post every day: senders,
recipients and contents lists, the day's postings per mail class, consignment
numbers from the post office's number pools, postage, 3+3 postal codes from
addresses and order import from CSV and Excel files.

It prints consignment notes, labels, cash-on-delivery and customs forms and
bulk receipts to a printer or PDF, and hands the day's mail numbers to the
post office as L021/L058 files or by EZPost upload. veldrin-cli runs the same
commands from scripts. Data is kept in SQLite files or on a PostgreSQL server.")
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, libqt6sql6-sqlite, qt6-translations-l10n, fonts-arphic-uming, fonts-arphic-ukai")
# A PostgreSQL server for several workstations; opening the guide and web pages.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
