# filesystems/tests.cmake -- the FileCopy suites again on other file systems, across two, and as an unprivileged user
#
# Each test mounts what it needs or changes user (tests/filesystems/run-on), so it runs as root and skips with
# its reason elsewhere. Label: filesystems (ctest -L filesystems runs them alone, -LE filesystems leaves them out).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(run_on ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run-on)

function(add_filesystem_test name)
  add_test(NAME ${name} COMMAND ${run_on} --logs ${CMAKE_BINARY_DIR}/filesystems/${name} ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS filesystems SKIP_RETURN_CODE 77 TIMEOUT 2700)
endfunction()

if(WIN32)
  # The Windows build as user nobody, under Wine in a prefix that user owns.
  foreach(suite file_copy_scenario_test file_copy_fault_test)
    add_filesystem_test(unprivileged_${suite} directory --user 65534 --wine ${CMAKE_SOURCE_DIR}/cmake/wine-run
      $<TARGET_FILE:${suite}>)
  endforeach()
else()
  # The scenario table, the hostile cases of the POSIX build and the fault runs.
  set(hostile)
  foreach(file ${KELVANE_TEST_FILES})
    get_filename_component(name ${file} NAME_WE)
    if(name MATCHES "^posix_file_copy_")
      list(APPEND hostile $<TARGET_FILE:${name}>)
    endif()
  endforeach()
  set(scenarios $<TARGET_FILE:file_copy_scenario_test>)
  set(faults $<TARGET_FILE:file_copy_fault_test> $<TARGET_FILE:posix_layer_faults_test>)
  set(suites ${scenarios} ${hostile} $<TARGET_FILE:posix_layer_test> ${faults})

  foreach(kind tmpfs ext4 xfs btrfs ext4-casefold vfat fuse-no-links)
    add_filesystem_test(filesystem_${kind} ${kind} ${suites})
  endforeach()
  # Without identities every step that needs one is refused: that table alone says what holds there.
  add_filesystem_test(filesystem_fuse-zero-inodes fuse-zero-inodes $<TARGET_FILE:posix_file_copy_no_identity_test>)
  # Every lookup there reaches a Python process: the longest program gets a mount of its own, run alongside.
  add_filesystem_test(filesystem_fuse-ignore-case fuse-ignore-case ${scenarios} ${hostile}
    $<TARGET_FILE:posix_layer_test> $<TARGET_FILE:file_copy_fault_test>)
  add_filesystem_test(filesystem_fuse-ignore-case_layer_faults fuse-ignore-case
    $<TARGET_FILE:posix_layer_faults_test>)
  # The same runs again through a held directory make the same calls by descriptor; here, where they would
  # double a run of several minutes, they are left to the other file systems.
  set_tests_properties(filesystem_fuse-ignore-case_layer_faults PROPERTIES ENVIRONMENT "GTEST_FILTER=-*InAHeldDirectory*")

  # Moves between two file systems, both ways.
  foreach(pair "tmpfs;ext4" "ext4;fuse-no-links" "ext4;fuse-ignore-case")
    list(GET pair 0 first)
    list(GET pair 1 second)
    add_filesystem_test(filesystem_across_${first}_${second} ${first} --second ${second}
      $<TARGET_FILE:file_copy_across_test>)
  endforeach()

  # As user and group 65534 (nobody), with no other groups, on a scratch directory that user owns.
  foreach(suite file_copy_scenario_test file_copy_fault_test posix_layer_faults_test)
    add_filesystem_test(unprivileged_${suite} directory --user 65534 $<TARGET_FILE:${suite}>)
  endforeach()
  # The reasons' cases move across two scratch roots too.
  add_filesystem_test(unprivileged_file_copy_reasons_hostile_test directory --second directory --user 65534
    $<TARGET_FILE:file_copy_reasons_hostile_test>)
endif()
