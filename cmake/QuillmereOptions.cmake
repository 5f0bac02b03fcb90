# Warnings, Qt strictness and sanitizers shared by every target.
add_library(quillmere_options INTERFACE)
target_compile_options(quillmere_options INTERFACE -Wall -Wextra -Wpedantic)
if(QUILLMERE_WERROR)
  target_compile_options(quillmere_options INTERFACE -Werror)
endif()
target_compile_definitions(quillmere_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_URL_CAST_FROM_STRING
  QT_USE_QSTRINGBUILDER)
if(QUILLMERE_SANITIZE)
  target_compile_options(quillmere_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quillmere_options INTERFACE -fsanitize=address,undefined)
endif()

# quillmere_add_test(name SOURCES a.cpp ... [LIBS ...])
# Registers one Qt Test executable with ctest, run on the offscreen platform.
function(quillmere_add_test name)
  cmake_parse_arguments(QT "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  target_link_libraries(${name} PRIVATE App quillmere_test_support Qt6::Test ${QT_LIBS})
  target_precompile_headers(${name} REUSE_FROM quillmere_test_pch)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT QT_TIMEOUT)
    set(QT_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${QT_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()
