# The game launcher that runs under Wine (wine_launcher_windows.cpp, with the Windows layer's game
# start), cross-compiled with mingw-w64
# and embedded into tp_platform (wine_launcher_blob.cpp), which writes it out when the game starts.
# The game tests' stand-in for the game, a small Windows program that records its command line and
# folder, is made beside it.
find_program(TURNPOST_MINGW_CXX x86_64-w64-mingw32-g++-posix REQUIRED)
set(wine_dir "${CMAKE_BINARY_DIR}/wine")
set(wine_launcher_exe "${wine_dir}/turnpost-launcher.exe")
set(wine_outputs "${wine_launcher_exe}")
# The launcher makes its starts with the Windows layer's own code.
set(wine_launcher_sources "${CMAKE_SOURCE_DIR}/core/src/platform/wine_launcher_windows.cpp"
    "${CMAKE_SOURCE_DIR}/core/src/platform/game_start_windows.cpp" "${CMAKE_SOURCE_DIR}/core/src/platform/win32_windows.cpp")
set(wine_launcher_headers "${CMAKE_SOURCE_DIR}/core/src/platform/game_start.hpp"
    "${CMAKE_SOURCE_DIR}/core/src/platform/win32.hpp")
add_custom_command(
  OUTPUT "${wine_launcher_exe}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${wine_dir}"
  COMMAND ${TURNPOST_MINGW_CXX} -std=c++20 -O2 -s -static -municode -Wall -Wextra -Werror -DUNICODE -D_UNICODE
          -I "${CMAKE_SOURCE_DIR}/core/src" -o "${wine_launcher_exe}" ${wine_launcher_sources}
  DEPENDS ${wine_launcher_sources} ${wine_launcher_headers}
  COMMENT "Cross-compiling the Wine game launcher"
  VERBATIM)
set(wine_echo_exe "${wine_dir}/cmdline-echo.exe")
list(APPEND wine_outputs "${wine_echo_exe}")
add_custom_command(
  OUTPUT "${wine_echo_exe}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${wine_dir}"
  COMMAND ${TURNPOST_MINGW_CXX} -std=c++17 -O2 -s -static -municode -Wall -Wextra -Werror
          -o "${wine_echo_exe}" "${CMAKE_SOURCE_DIR}/core/tests/game/windows/cmdline_echo.cc"
  DEPENDS "${CMAKE_SOURCE_DIR}/core/tests/game/windows/cmdline_echo.cc"
  COMMENT "Cross-compiling the command-line recorder for the launcher tests"
  VERBATIM)
add_custom_target(turnpost_wine_programs DEPENDS ${wine_outputs})
add_dependencies(tp_platform turnpost_wine_programs)
set_source_files_properties("${CMAKE_SOURCE_DIR}/core/src/platform/wine_launcher_blob.cpp" PROPERTIES
  COMPILE_DEFINITIONS "TURNPOST_WINE_LAUNCHER_EXE=\"${wine_launcher_exe}\""
  OBJECT_DEPENDS "${wine_launcher_exe}")
