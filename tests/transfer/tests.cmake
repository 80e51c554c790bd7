# transfer/tests.cmake -- FileCopy through the kelvane tool under Wine, where the test needs host file kinds
if(TARGET kelvane_tool AND KELVANE_BUILD_NAME STREQUAL "win32")
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # The source on the shared-memory file system, the target in the build tree: two volumes.
  add_test(NAME win_move_onto_special COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check-move-onto-special
    $<TARGET_FILE:kelvane_tool> /dev/shm/kelvane-move-onto-special-${KELVANE_BUILD_NAME}
    ${CMAKE_BINARY_DIR}/scratch/move_onto_special -- ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(win_move_onto_special PROPERTIES FIXTURES_REQUIRED wine SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
