orvix_add_test(foundation_checksum_status_test
  SOURCES tests/ChecksumStatusTest.cpp tests/ChildProcess.cpp
  LIBS foundation)
# A child process tells which handles it inherited.
add_dependencies(foundation_checksum_status_test foundation_child)
