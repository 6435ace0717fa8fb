# The real host's end with a PBX that is gone (frozen, a black hole, dead), against a fake PBX
# of its own.
orvix_e2e_test(end_to_end_dead_pbx_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeadPbxEndTest.cpp)
