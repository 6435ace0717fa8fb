# The real host's end with a PBX that is gone (frozen, a black hole, dead), against a fake PBX
# of its own.
add_executable(end_to_end_dead_pbx_test
  ${CMAKE_CURRENT_LIST_DIR}/DeadPbxEndTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PbxControl.cpp)
target_include_directories(end_to_end_dead_pbx_test PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(end_to_end_dead_pbx_test PRIVATE plugin_support foundation test_support gmock gtest_main winhttp)
add_dependencies(end_to_end_dead_pbx_test OrvixTelvane)
if(TARGET PluginTelephonyOrkane)
  add_dependencies(end_to_end_dead_pbx_test PluginTelephonyOrkane)
endif()
add_test(NAME end_to_end_dead_pbx_test COMMAND ${ORVIX_WITH_FAKE_PBX} $<TARGET_FILE:end_to_end_dead_pbx_test>)
# It runs the one host instance of the machine and writes its running state.
orvix_gtest_properties(end_to_end_dead_pbx_test)
set_tests_properties(end_to_end_dead_pbx_test PROPERTIES RESOURCE_LOCK orvix_running_state)
