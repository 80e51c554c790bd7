# identifiers/tests.cmake -- the platform formatter the cross-check compares against
if(TARGET win_clsid_ole32_test)
  target_link_libraries(win_clsid_ole32_test PRIVATE ole32)
endif()
