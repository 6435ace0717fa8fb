orvix_add_test(info_visette_focus_test
  SOURCES tests/CardFocusTest.cpp
  LIBS plugin_support test_host)
add_dependencies(info_visette_focus_test PluginInfoVisette)
# The foreground window belongs to the whole desktop, which every test program shares: run alone.
set_tests_properties(info_visette_focus_test PROPERTIES RUN_SERIAL TRUE)
