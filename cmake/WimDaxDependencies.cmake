# Every outside library the build uses, as imported targets. Debian packages through pkg-config
# or their CMake packages; ONNX Runtime from the set-up folder (scripts/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
pkg_check_modules(SPEEXDSP REQUIRED IMPORTED_TARGET speexdsp)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(OPENBLAS REQUIRED IMPORTED_TARGET openblas)
pkg_check_modules(OPENCC REQUIRED IMPORTED_TARGET opencc)
find_package(ICU REQUIRED COMPONENTS uc)
find_package(CURL REQUIRED)

set(ONNXRUNTIME_ROOT "${CMAKE_SOURCE_DIR}/.deps/onnxruntime"
    CACHE PATH "ONNX Runtime assembled by scripts/setup.sh (include/ and lib/)")
if(NOT EXISTS "${ONNXRUNTIME_ROOT}/lib/libonnxruntime.so.1")
  message(FATAL_ERROR "ONNX Runtime was not found in ${ONNXRUNTIME_ROOT}; run scripts/setup.sh first.")
endif()
add_library(onnxruntime::onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime::onnxruntime PROPERTIES
  IMPORTED_LOCATION "${ONNXRUNTIME_ROOT}/lib/libonnxruntime.so.1"
  IMPORTED_SONAME "libonnxruntime.so.1"
  INTERFACE_INCLUDE_DIRECTORIES "${ONNXRUNTIME_ROOT}/include")

if(WIM_DAX_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(benchmark REQUIRED)
endif()

# Further libraries, one file each, so that adding one touches no shared line.
file(GLOB dependency_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/dependencies/*.cmake")
list(SORT dependency_files)
foreach(dependency_file IN LISTS dependency_files)
  include("${dependency_file}")
endforeach()
