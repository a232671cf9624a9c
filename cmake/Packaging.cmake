# What `cmake --install` puts on a Linux desktop, and the Debian package built
# from the same rules by CPack (`make package`).
include(GNUInstallDirs)

set(KOVARI_APP_ID "com.kovari.trelix")
set(KOVARI_HOMEPAGE "https://kovari.example")
# Date of the public release named by PROJECT_VERSION (AppStream, changelog, man page).
set(KOVARI_RELEASE_DATE "2026-12-13")
set(KOVARI_RELEASE_DATE_RFC2822 "Sun, 13 Dec 2026 12:00:00 +0000")
set(KOVARI_UI_LICENSES "${CMAKE_SOURCE_DIR}/build-ui/third-party-licenses.md" CACHE FILEPATH
    "Licence notices of the code bundled into the user interface (written by its build)")

set(CPACK_PACKAGE_NAME "kovari-trelix")
set(CPACK_PACKAGE_CONTACT "KOVARI <support@kovari.example>")

set(pkg_src "${CMAKE_SOURCE_DIR}/packaging")
set(pkg_out "${CMAKE_BINARY_DIR}/packaging")
set(doc_dir "${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME}")

configure_file("${pkg_src}/${KOVARI_APP_ID}.metainfo.xml.in" "${pkg_out}/${KOVARI_APP_ID}.metainfo.xml" @ONLY)
configure_file("${pkg_src}/changelog.in" "${pkg_out}/changelog" @ONLY)
configure_file("${pkg_src}/kovari-trelix.1" "${pkg_out}/kovari-trelix.1" @ONLY)

# Debian wants the changelog and the manual page compressed with gzip -9n (no
# name, no time stamp, so that the package is reproducible).
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(compressed "")
foreach(file changelog kovari-trelix.1)
  add_custom_command(
    OUTPUT "${pkg_out}/${file}.gz"
    COMMAND "${GZIP_EXECUTABLE}" -9nkf "${pkg_out}/${file}"
    DEPENDS "${pkg_out}/${file}"
    VERBATIM)
  list(APPEND compressed "${pkg_out}/${file}.gz")
endforeach()
add_custom_target(kovari_packaging_files ALL DEPENDS ${compressed})

install(TARGETS kovari-trelix RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${pkg_src}/${KOVARI_APP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${pkg_out}/${KOVARI_APP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# Icons in the hicolor theme under the application id: the program icons, plus the
# scalable and 512 px product logo that the user interface carries.
set(icon_dir "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
foreach(icon "32x32:${pkg_src}/icons/32x32.png" "128x128:${pkg_src}/icons/128x128.png"
             "128x128@2:${pkg_src}/icons/128x128@2x.png" "256x256:${pkg_src}/icons/256x256.png"
             "512x512:${CMAKE_SOURCE_DIR}/ui/public/icon-512.png")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 size)
  list(GET icon 1 file)
  install(FILES "${file}" DESTINATION "${icon_dir}/${size}/apps" RENAME "${KOVARI_APP_ID}.png")
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/ui/public/favicon.svg" DESTINATION "${icon_dir}/scalable/apps"
        RENAME "${KOVARI_APP_ID}.svg")

install(FILES "${pkg_src}/copyright" "${pkg_out}/changelog.gz" "${KOVARI_UI_LICENSES}" DESTINATION "${doc_dir}")
install(FILES "${pkg_out}/kovari-trelix.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# The Debian package: the program and the files above, nothing else.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "KOVARI")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "offline management for an appliance and electronics repair shop")
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "KOVARI Trelix runs a small repair shop for household appliances and"
  "electronics: repair tickets and invoices, rate table, spare-parts stock,"
  "customers and suppliers, and the cash book."
  ""
  "Accounts are locked by a PIN, every change goes to a chained audit journal,"
  "documents print as A4 PDF, registers export to CSV and backups are"
  "encrypted. Staff phones join the owner's computer over the shop's Wi-Fi"
  "from a browser. Everything stays on the owner's computer; no Internet"
  "service is used.")
set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KOVARI_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
include(CPack)
