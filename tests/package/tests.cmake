# package/tests.cmake -- the guides' links and the package checkers, before any package is built
find_package(Python3 REQUIRED COMPONENTS Interpreter)
if(NOT WIN32)
  # docs/ goes into the release package whole: its links must stay inside it.
  add_test(NAME package_guide_links COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check-links ${CMAKE_SOURCE_DIR}/docs)
  add_test(NAME package_checkers COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check-checkers
    ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_BINARY_DIR}/scratch/package_checkers)
endif()
