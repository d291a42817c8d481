# Helpers shared by every folder of the build.
#
#   fq_library(NAME SOURCES a.cc b.cc DEPS lib1 lib2 [BACK_DEPS lib3])
#     BACK_DEPS: libraries that depend on this one in turn. Static builds link
#     them as DEPS; shared builds (FQ_SHARED_LIBS) leave them to the programs
#     that link this library, as a shared library can't be part of a cycle.
#   fq_test(NAME SOURCES a_test.cc DEPS lib1 [ENV K=V ...] [RUN_SERIAL] [TSAN])
#     TSAN: the test also runs in the ThreadSanitizer build of ./test (label "tsan").
#   fq_benchmark(NAME SOURCES a_bench.cc DEPS lib1)
#
# Includes are written from the repository root: #include "platform/foundation/run_loop.h".

set(FQ_SOURCE_ROOT ${CMAKE_SOURCE_DIR})

# The tests that the ThreadSanitizer build runs (see fq_test TSAN).
add_custom_target(fq_tsan_tests)

function(fq_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;BACK_DEPS" ${ARGN})
  if(FQ_SHARED_LIBS)
    add_library(${name} SHARED ${A_SOURCES})
    # No <name>_EXPORTS definition: the objects compile as in a static build.
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "")
    if(A_BACK_DEPS)
      target_link_libraries(${name} INTERFACE ${A_BACK_DEPS})
    endif()
  else()
    add_library(${name} STATIC ${A_SOURCES})
    list(APPEND A_DEPS ${A_BACK_DEPS})
  endif()
  target_include_directories(${name} PUBLIC ${FQ_SOURCE_ROOT})
  target_compile_definitions(${name} PRIVATE FQ_SOURCE_ROOT="${FQ_SOURCE_ROOT}")
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

function(fq_test name)
  cmake_parse_arguments(A "RUN_SERIAL;TSAN" "" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${FQ_SOURCE_ROOT})
  target_compile_definitions(${name} PRIVATE FQ_SOURCE_ROOT="${FQ_SOURCE_ROOT}")
  target_link_libraries(${name} PRIVATE ${A_DEPS} fq_test_main GTest::gtest GTest::gmock)
  # Variables of ENV are set by the test main before any test runs (a list
  # does not survive gtest_discover_tests' PROPERTIES).
  if(A_ENV)
    set(env_src ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cc)
    set(content "extern \"C\" const char* const* fq_test_environment() {\n  static const char* const env[] = {")
    foreach(entry IN LISTS A_ENV)
      string(APPEND content "\"${entry}\", ")
    endforeach()
    string(APPEND content "nullptr};\n  return env;\n}\n")
    file(GENERATE OUTPUT ${env_src} CONTENT "${content}")
    target_sources(${name} PRIVATE ${env_src})
  endif()
  set(props ENVIRONMENT LIBGL_ALWAYS_SOFTWARE=1)
  if(A_RUN_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(A_TSAN)
    list(APPEND props LABELS tsan)
    add_dependencies(fq_tsan_tests ${name})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

function(fq_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${FQ_SOURCE_ROOT})
  target_compile_definitions(${name} PRIVATE FQ_SOURCE_ROOT="${FQ_SOURCE_ROOT}")
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
