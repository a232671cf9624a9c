# kovari_embed_assets(<target> DIR <folder> FUNCTION <c++ function name>)
# Compresses every file of <folder> with Brotli at build time into a static
# library <target> that defines `const kovari::assets::AssetSet& <function>()`.
# The file list is re-globbed at every build, so new or renamed files are picked up.
function(kovari_embed_assets target)
  cmake_parse_arguments(ARG "" "DIR;FUNCTION" "" ${ARGN})
  if(NOT EXISTS "${ARG_DIR}/index.html" AND NOT EXISTS "${ARG_DIR}")
    message(FATAL_ERROR "Nothing to embed in ${ARG_DIR}: build the user interface first")
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${ARG_DIR}/*")
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(out_cpp "${out_dir}/${target}.cpp")
  set(out_bin "${out_dir}/${target}.bin")
  add_custom_command(
    OUTPUT "${out_cpp}" "${out_bin}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
    COMMAND kovari-embed "${ARG_DIR}" "${out_cpp}" "${out_bin}" "${ARG_FUNCTION}"
    DEPENDS kovari-embed ${files}
    COMMENT "Compressing ${ARG_DIR} into ${target}"
    VERBATIM)
  add_library(${target} STATIC "${out_cpp}")
  set_source_files_properties("${out_cpp}" PROPERTIES OBJECT_DEPENDS "${out_bin}")
  target_link_libraries(${target} PUBLIC kovari_core)
endfunction()
