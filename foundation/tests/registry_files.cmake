orvix_add_test(foundation_registry_test
  SOURCES tests/RegToolTest.cpp
  LIBS foundation)
orvix_add_test(foundation_paths_test
  SOURCES tests/PathToolsTest.cpp tests/FolderFileToolsTest.cpp
  LIBS foundation)

# Libraries with a German, an English-only and no version block, for the version reader.
foreach(kind de en none)
  set(vsources tests/version/VersionLibrary.c)
  if(kind STREQUAL "de")
    list(APPEND vsources tests/version/VersionDe.rc)
  elseif(kind STREQUAL "en")
    list(APPEND vsources tests/version/VersionEn.rc)
  endif()
  add_library(orvix_vertest_${kind} SHARED ${vsources})
  set_target_properties(orvix_vertest_${kind} PROPERTIES PREFIX "")
endforeach()
orvix_add_test(foundation_version_test
  SOURCES tests/VersionToolTest.cpp tests/version/VersionTestExe.rc
  LIBS foundation)
add_dependencies(foundation_version_test orvix_vertest_de orvix_vertest_en orvix_vertest_none)
# The file-time test loads a copy of a library.
add_dependencies(foundation_paths_test orvix_vertest_none)
orvix_add_test(foundation_settings_test
  SOURCES tests/RegIniAccessTest.cpp tests/SettingsEncodingTest.cpp
  LIBS foundation)
# The INI files' values on a Cyrillic ANSI code page (1251), where Latin-1 letters have no
# place: Wine takes its code page from the Unix locale, built into the build folder from the
# system's locale sources.
add_test(NAME foundation_locale_ru COMMAND sh -c "mkdir -p '${CMAKE_BINARY_DIR}/locale' && localedef -i ru_RU -f UTF-8 '${CMAKE_BINARY_DIR}/locale/ru_RU.UTF-8'")
set_tests_properties(foundation_locale_ru PROPERTIES FIXTURES_SETUP foundation_locale_ru)
add_test(NAME foundation_settings_cp1251_test
  COMMAND ${CMAKE_COMMAND} -E env LOCPATH=${CMAKE_BINARY_DIR}/locale LC_ALL=ru_RU.UTF-8 ORVIX_EXPECT_ACP=1251
    ${ORVIX_WINE_RUN} $<TARGET_FILE:foundation_settings_test> --gtest_filter=Settings.IniFilesHoldOnlyAsciiAndOlderFilesStillRead)
orvix_gtest_properties(foundation_settings_cp1251_test)
set_tests_properties(foundation_settings_cp1251_test PROPERTIES FIXTURES_REQUIRED foundation_locale_ru)
# The running-state test writes and deletes the machine's value that host tests rely on.
set_tests_properties(foundation_registry_test PROPERTIES RESOURCE_LOCK orvix_running_state)
# Both use the settings test program's INI files and registry key.
set_property(TEST foundation_settings_test foundation_settings_cp1251_test APPEND PROPERTY RESOURCE_LOCK orvix_settings_store)
