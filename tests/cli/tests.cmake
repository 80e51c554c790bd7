# cli/tests.cmake -- the kelvane tool: its date reading, its JSON and progress bar, its arguments table,
# its dry-run plans against real runs, and its codes against the DLL's
foreach(unit time_text json_writer progress_bar)
  if(TARGET cli_${unit}_test)
    target_sources(cli_${unit}_test PRIVATE ${CMAKE_SOURCE_DIR}/cli/${unit}.cpp)
    target_include_directories(cli_${unit}_test PRIVATE ${CMAKE_SOURCE_DIR}/cli)
  endif()
endforeach()

# call_by_name loads the DLL by name and calls its exports, for the tool's codes to be held against them.
if(WIN32)
  add_executable(call_by_name ${CMAKE_CURRENT_LIST_DIR}/call_by_name.c)
  target_link_options(call_by_name PRIVATE -static)
  add_dependencies(call_by_name kelvane)
endif()

if(TARGET kelvane_tool)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  if(WIN32)
    add_test(NAME win_cli_arguments COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run-cli-cases
      $<TARGET_FILE:kelvane_tool> ${CMAKE_BINARY_DIR}/scratch/cli_arguments --windows
      --library $<TARGET_FILE:kelvane> --caller $<TARGET_FILE:call_by_name> -- ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(win_cli_arguments PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 1200)
    add_test(NAME win_cli_dry_run COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check-dry-run
      $<TARGET_FILE:kelvane_tool> ${CMAKE_BINARY_DIR}/scratch/cli_dry_run --windows -- ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(win_cli_dry_run PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 600)
  else()
    # A sanitized library cannot be loaded into the uninstrumented interpreter.
    set(KELVANE_CLI_LIBRARY --library $<TARGET_FILE:kelvane>)
    if(KELVANE_SANITIZE)
      set(KELVANE_CLI_LIBRARY)
    endif()
    add_test(NAME cli_arguments COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run-cli-cases
      $<TARGET_FILE:kelvane_tool> ${CMAKE_BINARY_DIR}/scratch/cli_arguments ${KELVANE_CLI_LIBRARY})
    set_tests_properties(cli_arguments PROPERTIES TIMEOUT 300)
    add_test(NAME cli_dry_run COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check-dry-run
      $<TARGET_FILE:kelvane_tool> ${CMAKE_BINARY_DIR}/scratch/cli_dry_run)
    set_tests_properties(cli_dry_run PROPERTIES TIMEOUT 300)
    add_test(NAME cli_guide_commands COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check-guide-commands
      $<TARGET_FILE:kelvane_tool> ${CMAKE_BINARY_DIR}/scratch/cli_guide_commands ${CMAKE_SOURCE_DIR})
    set_tests_properties(cli_guide_commands PROPERTIES TIMEOUT 120)
    # FileCopy over the dry-run platform against the real run: result, cause and paths, on set and random trees.
    add_executable(dry_run_agreement ${CMAKE_CURRENT_LIST_DIR}/dry_run_agreement.cpp ${CMAKE_SOURCE_DIR}/cli/dry_run_platform.cpp)
    target_include_directories(dry_run_agreement PRIVATE ${CMAKE_SOURCE_DIR}/cli)
    target_link_libraries(dry_run_agreement PRIVATE kelvane_logic kelvane_native)
    add_test(NAME cli_dry_run_agreement COMMAND dry_run_agreement ${CMAKE_BINARY_DIR}/scratch/cli_dry_run_agreement 400)
    set_tests_properties(cli_dry_run_agreement PROPERTIES TIMEOUT 300)
  endif()
endif()

# The linux tool's codes against the 32-bit DLL's, loaded by name under Wine.
if(KELVANE_BUILD_NAME STREQUAL "win32")
  set(KELVANE_LINUX_TOOL ${CMAKE_SOURCE_DIR}/build/linux/bin/kelvane CACHE FILEPATH
    "The linux build's kelvane tool, for the cross-check against the DLL")
  add_test(NAME win_cli_matches_dll COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/cross-check
    ${KELVANE_LINUX_TOOL} $<TARGET_FILE:kelvane> $<TARGET_FILE:call_by_name> ${CMAKE_BINARY_DIR}/scratch/cli_cross_check
    -- ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(win_cli_matches_dll PROPERTIES FIXTURES_REQUIRED wine SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
