# transfer/tests.cmake -- FileCopy through the kelvane tool under Wine, among entries that only the host can make
if(TARGET kelvane_tool AND KELVANE_BUILD_NAME STREQUAL "win32")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # The source on the shared-memory file system, the target in the build tree: two volumes.
  add_test(NAME win_filecopy_host_entries COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check-host-entries
    $<TARGET_FILE:kelvane_tool> /dev/shm/kelvane-host-entries-${KELVANE_BUILD_NAME}
    ${CMAKE_BINARY_DIR}/scratch/filecopy_host_entries -- ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(win_filecopy_host_entries PROPERTIES FIXTURES_REQUIRED wine SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
