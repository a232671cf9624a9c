# The NSIS installer of the Windows program: build-windows/KOVARI-Trelix-Setup-<version>.exe.
find_program(MAKENSIS makensis REQUIRED)
set(kovari_setup "${CMAKE_BINARY_DIR}/KOVARI-Trelix-Setup-${PROJECT_VERSION}.exe")
set(kovari_nsi "${CMAKE_SOURCE_DIR}/packaging/windows/installer.nsi")
set(kovari_ui_notices "${CMAKE_SOURCE_DIR}/build-ui/third-party-licenses.md")
add_custom_command(
  OUTPUT "${kovari_setup}"
  COMMAND "${MAKENSIS}" -V2 -DVERSION=${PROJECT_VERSION} "-DPROGRAM=$<TARGET_FILE:kovari-trelix>"
          "-DICON=${CMAKE_SOURCE_DIR}/packaging/icons/icon.ico" "-DNOTICES=${kovari_ui_notices}"
          "-DHOST_NOTICES=${CMAKE_SOURCE_DIR}/packaging/copyright" "-DBROTLI_LICENSE=${KOVARI_BROTLI_SOURCE}/LICENSE"
          "-DOUTFILE=${kovari_setup}" "${kovari_nsi}"
  DEPENDS kovari-trelix "${kovari_nsi}" "${kovari_ui_notices}"
  COMMENT "Building the installer ${kovari_setup}"
  VERBATIM)
add_custom_target(installer ALL DEPENDS "${kovari_setup}")
