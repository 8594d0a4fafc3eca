# Every dependency comes from Debian's packages (scripts/setup installs them).
find_package(Threads REQUIRED)
# msgpack-cxx is header-only; without Boost it needs MSGPACK_NO_BOOST.
find_path(MSGPACK_INCLUDE_DIR msgpack.hpp REQUIRED)
add_library(msgpack INTERFACE)
target_include_directories(msgpack SYSTEM INTERFACE ${MSGPACK_INCLUDE_DIR})
target_compile_definitions(msgpack INTERFACE MSGPACK_NO_BOOST)
find_package(fmt CONFIG REQUIRED)
find_package(spdlog CONFIG REQUIRED)
find_package(CLI11 CONFIG QUIET)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# The metrics and health endpoint (built with OpenSSL by Debian).
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

# Debian's SOCI ships no CMake package.
find_path(SOCI_INCLUDE_DIR soci/soci.h REQUIRED)
find_library(SOCI_CORE_LIB soci_core REQUIRED)
find_library(SOCI_SQLITE3_LIB soci_sqlite3 REQUIRED)
find_library(SOCI_POSTGRESQL_LIB soci_postgresql REQUIRED)
find_package(PostgreSQL QUIET)
add_library(soci INTERFACE)
target_include_directories(soci SYSTEM INTERFACE ${SOCI_INCLUDE_DIR})
if(PostgreSQL_FOUND)
  target_include_directories(soci SYSTEM INTERFACE ${PostgreSQL_INCLUDE_DIRS})
endif()
target_link_libraries(soci INTERFACE ${SOCI_SQLITE3_LIB} ${SOCI_POSTGRESQL_LIB} ${SOCI_CORE_LIB} PkgConfig::SQLITE3 ${CMAKE_DL_LIBS})

# Standalone Asio is header-only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(asio INTERFACE)
target_include_directories(asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio INTERFACE Threads::Threads)
# TLS between clients and the server: OpenSSL through Asio's ssl::stream.
find_package(OpenSSL REQUIRED)

if(RETMAN_QT)
  find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport)
endif()
if(RETMAN_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(RETMAN_BENCH)
  find_package(benchmark REQUIRED)
endif()
