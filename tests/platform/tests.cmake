# platform/tests.cmake -- the POSIX layer's fault test over a second build of the layer with its fault hook in,
# the Windows copy's full-disk case, run again on a small file system mounted for it, and the Windows
# listing of an unreadable directory, run again as an unprivileged user
if(TARGET posix_layer_faults_test)
  # The layer's objects in the program itself take the place of the kelvane_native archive on the link line.
  target_sources(posix_layer_faults_test PRIVATE ${KELVANE_NATIVE_SOURCES})
  target_compile_definitions(posix_layer_faults_test PRIVATE KELVANE_POSIX_FAULTS)
endif()
if(WIN32)
  add_test(NAME win_copy_full_disk COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-small-disk
    ${CMAKE_SOURCE_DIR}/cmake/wine-run ${KELVANE_WINEPREFIX} $<TARGET_FILE:win_copy_temporary_test>
    --gtest_filter=CopyTemporary.FullDisk*)
  set_tests_properties(win_copy_full_disk PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
if(WIN32)
  # The unreadable-directory case needs a user whom permissions stop.
  add_test(NAME win_listing_unprivileged COMMAND ${CMAKE_CURRENT_LIST_DIR}/win_as_unprivileged
    $<TARGET_FILE:win_listing_test> --gtest_filter=Listing.UnreadableDirectoryFails)
  set_tests_properties(win_listing_unprivileged PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
    FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
