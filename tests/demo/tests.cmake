# demo/tests.cmake -- the demo installers as real hosts of the 32-bit DLL, one test per installer
if(KELVANE_BUILD_NAME STREQUAL "win32")
  find_program(KELVANE_MAKENSIS makensis REQUIRED)
  # Each in a work directory of its own with a short name: the demo's deepest tree goes as deep as the
  # longest path allows, and counts its levels.
  foreach(variant unicode ansi inno)
    string(SUBSTRING ${variant} 0 1 letter)
    add_test(NAME win_demo_installer_${variant} COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-demo ${CMAKE_SOURCE_DIR}
      ${CMAKE_BINARY_DIR}/bin/Kelvane.dll ${CMAKE_BINARY_DIR}/d${letter} ${KELVANE_WINEPREFIX} ${variant})
    # Each copies a tree of 10,000 files twice under Wine: minutes on a loaded machine.
    set_tests_properties(win_demo_installer_${variant} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 900)
  endforeach()
endif()
