# A minimal service program for the service tests.
add_executable(foundation_test_service tests/TestService.cpp)
target_link_libraries(foundation_test_service PRIVATE advapi32)

orvix_add_test(foundation_processes_test
  SOURCES tests/ProcessToolsTest.cpp tests/SecurityToolsTest.cpp tests/ServiceToolsTest.cpp tests/SystemAccountTest.cpp
          tests/ChildProcess.cpp
  LIBS foundation)
add_dependencies(foundation_processes_test foundation_child foundation_test_service)
# A stand-in for the optional process-start library, copied as SPAWNEL.DLL where a test needs it.
add_library(spawnel_fixture SHARED tests/data/SpawnelFixture.c)
set_target_properties(spawnel_fixture PROPERTIES PREFIX "")
# Plain export names on both architectures.
target_link_options(spawnel_fixture PRIVATE -Wl,--kill-at)
add_dependencies(foundation_processes_test spawnel_fixture)
