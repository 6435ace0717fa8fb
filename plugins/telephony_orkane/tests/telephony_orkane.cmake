orvix_add_test(orkane_vars_test
  SOURCES tests/InnovaphoneVarsTest.cpp tests/DispatcherTest.cpp tests/WebsocketUrlTest.cpp
    tests/StoredSessionTest.cpp
  LIBS telephony_orkane_core test_host ws2_32)

# The websocket tests talk to the fake PBX, which scripts/with-fake-pbx starts around them.
add_executable(orkane_websocket_test tests/PbxWebsocketTest.cpp)
target_link_libraries(orkane_websocket_test PRIVATE telephony_orkane_core test_host test_support gmock gtest_main)
add_test(NAME orkane_websocket_test
  COMMAND ${ORVIX_WITH_FAKE_PBX} $<TARGET_FILE:orkane_websocket_test>)
orvix_gtest_properties(orkane_websocket_test)

# The login thread against the fake PBX; the confirmation dialog's template comes with it, as
# the plug-in's own resources carry it.
add_executable(orkane_login_test tests/LoginTest.cpp tests/SecondFactorTest.cpp ConfirmDialog.rc)
target_link_libraries(orkane_login_test PRIVATE telephony_orkane_core test_host test_support gmock gtest_main)
# Three parts, each against a fake PBX of its own, so that they run side by side; the third
# (the login against a PBX that answers seconds late, the monitoring that does not serve the
# user at once, a fresh start after failures) takes about two minutes of its own.
add_test(NAME orkane_login_test
  COMMAND ${ORVIX_WITH_FAKE_PBX} $<TARGET_FILE:orkane_login_test>
    --gtest_filter=-*TwoFactor*:*Stop*:*SlowPbx*:*FreshStart*:*Monitor*)
add_test(NAME orkane_login_confirm_test
  COMMAND ${ORVIX_WITH_FAKE_PBX} $<TARGET_FILE:orkane_login_test> --gtest_filter=*TwoFactor*:*Stop*)
add_test(NAME orkane_login_slow_test
  COMMAND ${ORVIX_WITH_FAKE_PBX} $<TARGET_FILE:orkane_login_test>
    --gtest_filter=*SlowPbx*:*FreshStart*:*Monitor*)
orvix_gtest_properties(orkane_login_test orkane_login_confirm_test orkane_login_slow_test)

# The login digests on a double-byte ANSI code page (932): Wine takes its code page from the
# Unix locale, which is built into the build folder from the system's locale sources.
add_test(NAME orkane_locale_ja COMMAND sh -c "mkdir -p '${CMAKE_BINARY_DIR}/locale' && localedef -i ja_JP -f UTF-8 '${CMAKE_BINARY_DIR}/locale/ja_JP.UTF-8'")
set_tests_properties(orkane_locale_ja PROPERTIES FIXTURES_SETUP orkane_locale_ja)
add_test(NAME orkane_vars_cp932_test
  COMMAND ${CMAKE_COMMAND} -E env LOCPATH=${CMAKE_BINARY_DIR}/locale LC_ALL=ja_JP.UTF-8 ORVIX_EXPECT_ACP=932
    ${ORVIX_WINE_RUN} $<TARGET_FILE:orkane_vars_test> --gtest_filter=LoginDigest.MatchesTheIndependentModel)
orvix_gtest_properties(orkane_vars_cp932_test)
set_tests_properties(orkane_vars_cp932_test PROPERTIES FIXTURES_REQUIRED orkane_locale_ja)

# The end of monitoring within a stop's deadline on Windows' timer, against a fake PBX of its own.
add_executable(orkane_monitor_stop_test tests/MonitorStopTest.cpp)
target_link_libraries(orkane_monitor_stop_test PRIVATE telephony_orkane_core test_host test_support gmock gtest_main)
add_test(NAME orkane_monitor_stop_test COMMAND ${ORVIX_WITH_FAKE_PBX} $<TARGET_FILE:orkane_monitor_stop_test>)
orvix_gtest_properties(orkane_monitor_stop_test)

# The settings store written by a receive thread beside the GUI thread's saves and reads, in
# registry mode (the program's own key).
orvix_add_test(orkane_settings_store_test
  SOURCES tests/SettingsStoreTest.cpp
  LIBS telephony_orkane_core test_host)
