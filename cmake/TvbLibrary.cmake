# tvb_library(NAME DIR DEPS...): a static library of every .cpp in DIR, with the warnings
# of the project and the repository root as include path.
function(tvb_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN} PRIVATE tvb_warnings)
endfunction()

# tvb_test(NAME DIR LABELS DEPS...): one GoogleTest program of every .cpp in DIR.
function(tvb_test name dir labels)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} tvb_test_support tvb_warnings)
  gtest_discover_tests(${name} NO_PRETTY_VALUES PROPERTIES LABELS "${labels}" DISCOVERY_TIMEOUT 60)
endfunction()
