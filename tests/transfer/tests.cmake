# transfer/tests.cmake -- FileCopy under Wine among entries that only the host can make, and on a drive mapped for the test
if(TARGET kelvane_tool AND KELVANE_BUILD_NAME STREQUAL "win32")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # The source on the shared-memory file system, the target in the build tree: two volumes.
  add_test(NAME win_filecopy_host_entries COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check-host-entries
    $<TARGET_FILE:kelvane_tool> /dev/shm/kelvane-host-entries-${KELVANE_BUILD_NAME}
    ${CMAKE_BINARY_DIR}/scratch/filecopy_host_entries -- ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(win_filecopy_host_entries PROPERTIES FIXTURES_REQUIRED wine SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
if(WIN32)
  # Roots that are scratch ones: a drive letter and a share that Wine maps onto a new folder.
  add_test(NAME win_file_copy_root_on_scratch_drive COMMAND ${CMAKE_CURRENT_LIST_DIR}/win_with_scratch_drive
    ${KELVANE_WINEPREFIX} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:win_file_copy_root_test>)
  set_tests_properties(win_file_copy_root_on_scratch_drive PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
