# demo/tests.cmake -- the demo installer as a real host of the 32-bit DLL
if(KELVANE_BUILD_NAME STREQUAL "win32")
  find_program(KELVANE_MAKENSIS makensis REQUIRED)
  add_test(NAME win_demo_installer COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-demo ${CMAKE_SOURCE_DIR}
    ${CMAKE_BINARY_DIR}/bin/Kelvane.dll ${CMAKE_BINARY_DIR}/demo ${KELVANE_WINEPREFIX})
  set_tests_properties(win_demo_installer PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
endif()
