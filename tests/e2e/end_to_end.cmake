# The real host from a copy of the installed layout with the real plug-ins and the recording
# ones of the e2e test tree, around the fake PBX (scripts/with-fake-pbx).
orvix_e2e_test(end_to_end_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/EndToEndTest.cpp
  DEPENDS PluginInfoVisette test_plugins)
