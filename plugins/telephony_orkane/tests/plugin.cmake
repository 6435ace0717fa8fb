# The real PluginTelephonyOrkane.DLL in the in-process test host (real router and plug-in
# manager over the "orkane" test tree, with a recording Info plug-in), against the fake PBX.
add_executable(orkane_plugin_test tests/PluginDllTest.cpp)
target_link_libraries(orkane_plugin_test PRIVATE telephony_orkane_core test_host test_support gmock gtest_main)
add_dependencies(orkane_plugin_test PluginTelephonyOrkane test_plugins)
add_test(NAME orkane_plugin_test
  COMMAND ${ORVIX_WITH_FAKE_PBX} $<TARGET_FILE:orkane_plugin_test> --gtest_filter=-*DeadPbx*)
# The stops with a dead PBX against a fake PBX of their own (they freeze it and reset it).
add_test(NAME orkane_plugin_dead_pbx_test
  COMMAND ${ORVIX_WITH_FAKE_PBX} $<TARGET_FILE:orkane_plugin_test> --gtest_filter=*DeadPbx*)
# It also runs the real host program, which keeps a single instance and one status report;
# both halves share the test's settings key and Credential Manager entries.
orvix_gtest_properties(orkane_plugin_test orkane_plugin_dead_pbx_test)
set_tests_properties(orkane_plugin_test orkane_plugin_dead_pbx_test PROPERTIES RESOURCE_LOCK orvix_running_state)

# The real DLL's calls from the bus, against a fake PBX of its own: the device that places them
# (a device list without the stored device) and the number dialled for each written form.
add_executable(orkane_plugin_dial_test tests/PluginDialTest.cpp)
target_link_libraries(orkane_plugin_dial_test PRIVATE telephony_orkane_core test_host test_support gmock gtest_main)
add_dependencies(orkane_plugin_dial_test PluginTelephonyOrkane test_plugins)
add_test(NAME orkane_plugin_dial_test COMMAND ${ORVIX_WITH_FAKE_PBX} $<TARGET_FILE:orkane_plugin_dial_test>)
orvix_gtest_properties(orkane_plugin_dial_test)
# The same user's Credential Manager entries as orkane_plugin_test.
set_tests_properties(orkane_plugin_dial_test PROPERTIES RESOURCE_LOCK orvix_running_state)
