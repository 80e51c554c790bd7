# hosts/tests.cmake -- the host declarations of docs/hosts.md, run where the host exists here:
# the C and C++ examples linked against the import libraries (Windows builds, under Wine), the
# Python ctypes and the C# declarations against libkelvane.so (linux build), and the NSIS,
# Inno Setup and MSI hosts of the 32-bit DLL under Wine
find_package(Python3 REQUIRED COMPONENTS Interpreter)

if(WIN32)
  find_program(KELVANE_HOST_OBJDUMP NAMES ${KELVANE_MINGW_TRIPLE}-objdump REQUIRED)
  # One program per import library and language; each runs from bin/, beside Kelvane.dll.
  add_executable(host_c_import_library ${CMAKE_SOURCE_DIR}/examples/c/hello.c)
  target_link_libraries(host_c_import_library PRIVATE kelvane)
  add_executable(host_c_msvc_import_library ${CMAKE_SOURCE_DIR}/examples/c/hello.c)
  target_link_libraries(host_c_msvc_import_library PRIVATE ${CMAKE_BINARY_DIR}/bin/Kelvane.lib)
  add_dependencies(host_c_msvc_import_library kelvane kelvane_msvc_import_library)
  add_executable(host_cpp_import_library ${CMAKE_SOURCE_DIR}/examples/cpp/hello.cpp)
  target_link_libraries(host_cpp_import_library PRIVATE kelvane)
  foreach(program host_c_import_library host_c_msvc_import_library host_cpp_import_library)
    target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR}/include)
    target_link_options(${program} PRIVATE -static)
    string(REGEX REPLACE "^host_(c|cpp)_.*" "\\1" kind ${program})
    add_test(NAME win_${program} COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check-host-program
      ${kind} $<TARGET_FILE:${program}> ${KELVANE_HOST_OBJDUMP} ${CMAKE_BINARY_DIR}/scratch/${program}
      -- ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(win_${program} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
  endforeach()
else()
  # The guides' Python blocks run against the library, which a sanitized build cannot lend to Python.
  set(page_library $<TARGET_FILE:kelvane>)
  if(KELVANE_SANITIZE)
    set(page_library "")
  endif()
  add_test(NAME host_page_blocks COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check-page-blocks ${CMAKE_SOURCE_DIR}
    $<TARGET_FILE:kelvane_tool> ${page_library})
endif()
if(NOT WIN32 AND NOT KELVANE_SANITIZE)
  # A sanitized library cannot be loaded into an uninstrumented interpreter.
  add_test(NAME posix_host_python_ctypes COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/ctypes-host
    $<TARGET_FILE:kelvane> $<TARGET_FILE:kelvane_tool> ${CMAKE_BINARY_DIR}/scratch/host_python_ctypes ${CMAKE_SOURCE_DIR})
  set_tests_properties(posix_host_python_ctypes PROPERTIES TIMEOUT 120)
  # The C# and PowerShell declarations, compiled by Mono and mapped onto libkelvane.so.
  find_program(KELVANE_MCS mcs REQUIRED)
  add_test(NAME posix_host_mono COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/mono-host
    $<TARGET_FILE:kelvane> $<TARGET_FILE:kelvane_tool> ${CMAKE_BINARY_DIR}/scratch/host_mono ${CMAKE_SOURCE_DIR})
  set_tests_properties(posix_host_mono PROPERTIES TIMEOUT 120)
  # The reason of every result, the steps and a cancel, from Python and from C#.
  foreach(host ctypes mono)
    add_test(NAME posix_host_${host}_copy_reasons COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run-copy-reasons
      ${host} ${CMAKE_SOURCE_DIR} $<TARGET_FILE:kelvane> ${CMAKE_BINARY_DIR}/scratch/host_${host}_copy_reasons)
    set_tests_properties(posix_host_${host}_copy_reasons PROPERTIES TIMEOUT 120)
  endforeach()
endif()

# The NSIS lines of the page, in Unicode and ANSI installers of the 32-bit DLL.
if(KELVANE_BUILD_NAME STREQUAL "win32")
  find_program(KELVANE_HOST_MAKENSIS makensis REQUIRED)
  add_test(NAME win_host_nsis COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run-nsis-host ${CMAKE_SOURCE_DIR}
    $<TARGET_FILE:kelvane> $<TARGET_FILE:kelvane_tool> ${CMAKE_BINARY_DIR}/scratch/host_nsis
    -- ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(win_host_nsis PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
  # The reason of every result by ?e, the steps by a System plug-in callback, and a cancel.
  add_test(NAME win_host_nsis_copy_reasons COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run-copy-reasons nsis
    ${CMAKE_SOURCE_DIR} $<TARGET_FILE:kelvane> ${CMAKE_BINARY_DIR}/scratch/host_nsis_copy_reasons
    -- ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(win_host_nsis_copy_reasons PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
endif()

# The MSI custom action shim, called with the session of a small package.
if(WIN32)
  add_library(host_msi_actions SHARED ${CMAKE_SOURCE_DIR}/examples/msi/kelvane_actions.c)
  target_include_directories(host_msi_actions PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(host_msi_actions PRIVATE msi)
  target_link_options(host_msi_actions PRIVATE -static -Wl,--kill-at)
  set_target_properties(host_msi_actions PROPERTIES PREFIX "" OUTPUT_NAME KelvaneActions)
  add_executable(msi_session ${CMAKE_CURRENT_LIST_DIR}/msi_session.c)
  target_link_libraries(msi_session PRIVATE msi)
  target_link_options(msi_session PRIVATE -static)
  add_dependencies(msi_session host_msi_actions kelvane)
  add_test(NAME win_host_msi_actions COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-msi-session $<TARGET_FILE:msi_session>
    $<TARGET_FILE:host_msi_actions> $<TARGET_FILE:kelvane> ${CMAKE_BINARY_DIR}/scratch/host_msi
    ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(win_host_msi_actions PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
endif()

# The Inno Setup lines of the page, compiled by Inno Setup's own compiler and run as a silent setup.
if(KELVANE_BUILD_NAME STREQUAL "win32")
  set(KELVANE_ISCC ${CMAKE_SOURCE_DIR}/build/innosetup/bin/ISCC.exe CACHE FILEPATH
    "Inno Setup's compiler, as scripts/install-deps installs it")
  add_test(NAME win_host_inno_setup COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run-inno-host ${CMAKE_SOURCE_DIR}
    $<TARGET_FILE:kelvane> ${KELVANE_ISCC} ${KELVANE_LINUX_TOOL} ${CMAKE_BINARY_DIR}/scratch/host_inno
    ${KELVANE_WINEPREFIX})
  set_tests_properties(win_host_inno_setup PROPERTIES FIXTURES_REQUIRED wine SKIP_RETURN_CODE 77 TIMEOUT 300)
  # The reason of every result by DLLGetLastError, the steps by CreateCallback, and a cancel.
  add_test(NAME win_host_inno_copy_reasons COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run-copy-reasons inno
    ${CMAKE_SOURCE_DIR} $<TARGET_FILE:kelvane> ${KELVANE_ISCC} ${CMAKE_BINARY_DIR}/scratch/host_inno_copy_reasons
    ${KELVANE_WINEPREFIX})
  set_tests_properties(win_host_inno_copy_reasons PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
endif()

# Names of every script through the wide entries, in NSIS Unicode and Inno Setup 6, under a
# Cyrillic user's profile and TEMP, on three ANSI code pages; each run has a Wine prefix of its own.
if(KELVANE_BUILD_NAME STREQUAL "win32")
  foreach(page 1252 1251 936)
    add_test(NAME win_host_wide_names_${page} COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run-wide-names
      ${CMAKE_SOURCE_DIR} $<TARGET_FILE:kelvane> ${KELVANE_ISCC} ${KELVANE_LINUX_TOOL} ${CMAKE_BINARY_DIR}/locales
      ${CMAKE_BINARY_DIR}/scratch/host_wide_names_${page} ${page})
    set_tests_properties(win_host_wide_names_${page} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
endif()
