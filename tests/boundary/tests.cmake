# boundary/tests.cmake -- checks of the built module file itself: imports, exports, import libraries, reproducibility
if(TARGET win_loader_test)
  target_link_libraries(win_loader_test PRIVATE version)
endif()
if(TARGET win_entry_test)
  target_sources(win_entry_test PRIVATE ${CMAKE_SOURCE_DIR}/src/boundary/entry.cpp)
endif()

if(WIN32)
  find_program(KELVANE_OBJDUMP NAMES ${KELVANE_MINGW_TRIPLE}-objdump REQUIRED)
  find_program(KELVANE_READOBJ NAMES llvm-readobj llvm-readobj-14 REQUIRED)
  add_test(NAME win_module_file COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-module-file
    ${KELVANE_OBJDUMP} ${KELVANE_READOBJ} ${CMAKE_BINARY_DIR}/bin ${KELVANE_BUILD_NAME})
  # Two clean builds of the same sources in different directories give the same bytes.
  add_test(NAME win_reproducible_build COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-reproducible
    ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/reproducible ${CMAKE_TOOLCHAIN_FILE} ${CMAKE_BINARY_DIR}/bin/Kelvane.dll)
  set_tests_properties(win_reproducible_build PROPERTIES TIMEOUT 600)
else()
  add_test(NAME posix_module_file COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-shared-library ${CMAKE_BINARY_DIR}/bin/libkelvane.so)
endif()
