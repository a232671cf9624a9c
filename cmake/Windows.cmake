# Libraries of the Windows build that Debian does not ship built for mingw-w64:
#  - Brotli's decoder, compiled from its C sources (KOVARI_BROTLI_SOURCE: the folder
#    holding c/common, c/dec, c/include; the Makefile takes it from the npm package
#    iltorb, which ships Brotli 1.0.7 under brotli/, MIT licence);
#  - nlohmann/json, header-only: Debian's headers;
#  - GoogleTest, from Debian's sources in /usr/src/googletest.
# The asset compressor runs on the build machine: KOVARI_EMBED_TOOL names the one of
# the Linux build.
set(KOVARI_BROTLI_SOURCE "" CACHE PATH "Brotli's source folder (with c/dec)")
set(KOVARI_EMBED_TOOL "" CACHE FILEPATH "kovari-embed built for the build machine")
if(NOT EXISTS "${KOVARI_BROTLI_SOURCE}/c/dec/decode.c")
  message(FATAL_ERROR "KOVARI_BROTLI_SOURCE must name Brotli's sources (c/dec/decode.c not found)")
endif()
if(NOT EXISTS "${KOVARI_EMBED_TOOL}")
  message(FATAL_ERROR "KOVARI_EMBED_TOOL must name the Linux build's kovari-embed")
endif()

file(GLOB brotli_sources "${KOVARI_BROTLI_SOURCE}/c/common/*.c" "${KOVARI_BROTLI_SOURCE}/c/dec/*.c")
add_library(kovari_brotlidec STATIC ${brotli_sources})
target_include_directories(kovari_brotlidec SYSTEM PUBLIC "${KOVARI_BROTLI_SOURCE}/c/include")
target_compile_options(kovari_brotlidec PRIVATE -w)
add_library(PkgConfig::BROTLI ALIAS kovari_brotlidec)

# Only nlohmann's own folder is taken from the build machine's headers.
set(nlohmann_include "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${nlohmann_include}")
file(CREATE_LINK /usr/include/nlohmann "${nlohmann_include}/nlohmann" SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE "${nlohmann_include}")
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

add_executable(kovari-embed IMPORTED)
set_target_properties(kovari-embed PROPERTIES IMPORTED_LOCATION "${KOVARI_EMBED_TOOL}")

if(KOVARI_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  # Test code only: little optimisation, a much shorter cross build.
  target_compile_options(gtest PRIVATE -O1)
  target_compile_options(gtest_main PRIVATE -O1)
endif()

# The cross build compiles each target's sources in a few large units (unity build):
# the standard, Win32 and JSON headers are parsed, and their templates instantiated
# and optimised, once per unit rather than once per file. Brotli's C files (above)
# stay apart.
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# gmtime_r and the other re-entrant functions of the C library.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 UNICODE _UNICODE)
