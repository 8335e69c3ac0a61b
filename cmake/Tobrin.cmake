# Build helpers shared by every subsystem.

set(TOBRIN_WARNINGS -Wall -Wextra)

if(TOBRIN_SANITIZE OR TOBRIN_FUZZ)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TOBRIN_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# tobrin_library(<name> [DEPS <lib>...] [PUBLIC_LIBS <lib>...])
# One static library from every .cpp below src/<name>/. DEPS are our own
# libraries and are linked once they exist; PUBLIC_LIBS are outside ones.
function(tobrin_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PUBLIC_LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${TOBRIN_WARNINGS})
  foreach(dep IN LISTS ARG_DEPS)
    target_link_libraries(${name} PUBLIC $<TARGET_NAME_IF_EXISTS:${dep}>)
  endforeach()
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS})
endfunction()

# Adds every subfolder of the current folder that has a CMakeLists.txt.
function(tobrin_subdirs)
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${entry} AND EXISTS ${entry}/CMakeLists.txt)
      add_subdirectory(${entry})
    endif()
  endforeach()
endfunction()

# tobrin_tests(<subsystem> LIBS <lib>...)
# One GoogleTest program from every *_test.cpp in the current test folder.
function(tobrin_tests sub)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT TOBRIN_TESTS)
    return()
  endif()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${sub} ${srcs})
  target_compile_options(test_${sub} PRIVATE ${TOBRIN_WARNINGS})
  target_include_directories(test_${sub} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(test_${sub} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${sub} PRIVATE
    TOBRIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TOBRIN_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
  gtest_discover_tests(test_${sub} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# tobrin_fuzzer(<name> <source> LIBS <lib>...)
# A libFuzzer program, built only with -DTOBRIN_FUZZ=ON and clang (see ./fuzz).
# In an ordinary test build the same target becomes a plain program that
# feeds every file of its seed corpus (the "*_corpus" folder beside the
# source) to LLVMFuzzerTestOneInput once, run by ctest as fuzz_seeds_<name>:
# a finding that was fixed and added to the corpus stays fixed.
function(tobrin_fuzzer name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT TOBRIN_FUZZ)
    if(NOT TOBRIN_TESTS)
      return()
    endif()
    get_filename_component(source_path ${source} ABSOLUTE)
    get_filename_component(source_dir ${source_path} DIRECTORY)
    file(GLOB corpus LIST_DIRECTORIES true ${source_dir}/*_corpus)
    if(NOT corpus)
      return()
    endif()
    add_executable(seeds_${name} ${source_path} ${CMAKE_SOURCE_DIR}/tests/support/FuzzSeedMain.cpp)
    target_include_directories(seeds_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(seeds_${name} PRIVATE ${ARG_LIBS})
    add_test(NAME fuzz_seeds_${name} COMMAND seeds_${name} ${corpus}
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    return()
  endif()
  add_executable(fuzz_${name} ${source})
  target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# tobrin_bench(<name> <source> LIBS <lib>...)
function(tobrin_bench name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(bench_${name} ${source})
  target_compile_options(bench_${name} PRIVATE ${TOBRIN_WARNINGS})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
