# platform/tests.cmake -- the POSIX layer's fault test runs over a second build of the layer with its fault hook in
if(TARGET posix_layer_faults_test)
  # The layer's objects in the program itself take the place of the kelvane_native archive on the link line.
  target_sources(posix_layer_faults_test PRIVATE ${KELVANE_NATIVE_SOURCES})
  target_compile_definitions(posix_layer_faults_test PRIVATE KELVANE_POSIX_FAULTS)
endif()
