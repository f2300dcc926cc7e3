# The cross build for Windows (preset "windows", toolchain cmake/x86_64-w64-mingw32.cmake): the
# Windows layers (every core/src/*/..._windows.cpp), the plain code of their concerns that needs
# no library without a mingw-w64 build in Debian, and their tests, which run under Wine.
add_compile_definitions(UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00 _FILE_OFFSET_BITS=64)

function(turnpost_windows_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK")
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/core/src ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${turnpost_warnings})
  target_link_libraries(${name} PUBLIC ${arg_LINK})
endfunction()

# The game launcher for Wine belongs to the Linux layer: it is not built here.
file(GLOB platform_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/core/src/platform/*_windows.cpp")
list(FILTER platform_sources EXCLUDE REGEX "/wine_launcher_[^/]*$")
turnpost_windows_library(tp_platform SOURCES ${platform_sources} LINK shell32 advapi32)
turnpost_windows_library(tp_account SOURCES
  core/src/account/credential_store_windows.cpp core/src/account/token_store.cpp core/src/account/utf16.cpp
  LINK tp_platform)
turnpost_windows_library(tp_update SOURCES core/src/update/installer.cpp core/src/update/installer_windows.cpp
  LINK tp_platform)

# --- Tests, run under Wine in the build folder's own prefix --------------------------------------
enable_testing()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# Test programs and their helpers land side by side, so that a test finds a helper beside itself.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/core/tests/windows/under-wine.sh;${CMAKE_BINARY_DIR}/wine-prefix")

# Small Windows programs the tests start: stand-ins for the game, the browser and the installer.
add_executable(cmdline_echo core/tests/game/windows/cmdline_echo.cc)
add_executable(probe core/tests/windows/probe.cc)
foreach(helper cmdline_echo probe)
  target_compile_options(${helper} PRIVATE ${turnpost_warnings})
  target_link_options(${helper} PRIVATE -municode)
endforeach()

function(turnpost_windows_tests name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LOCK" "SOURCES;LINK")
  add_executable(${name} ${arg_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/core/tests)
  target_compile_options(${name} PRIVATE ${turnpost_warnings})
  target_link_libraries(${name} PRIVATE ${arg_LINK} GTest::gtest GTest::gtest_main)
  add_dependencies(${name} cmdline_echo probe)
  set(properties LABELS windows)
  if(arg_LOCK)
    list(APPEND properties RESOURCE_LOCK ${arg_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${properties})
endfunction()

# The credential tests share the one token credential of the prefix: they run one at a time.
turnpost_windows_tests(windows_account_tests SOURCES core/tests/windows/credential_store_test.cpp
  LINK tp_account LOCK credential_store)
file(GLOB platform_test_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/core/tests/windows/platform_*_test.cpp")
turnpost_windows_tests(windows_platform_tests SOURCES ${platform_test_sources} LINK tp_platform)
turnpost_windows_tests(windows_update_tests SOURCES core/tests/windows/installer_test.cpp LINK tp_update)
