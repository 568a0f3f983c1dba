# halvenor_test(NAME sources...): one GoogleTest executable registered with CTest.
function(halvenor_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE halvenor_core GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()
