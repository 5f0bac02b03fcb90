# The crash-safety test kills this helper while it writes API keys.
add_executable(quillmere_key_writer ${CMAKE_CURRENT_LIST_DIR}/key_writer_main.cpp)
target_link_libraries(quillmere_key_writer PRIVATE App quillmere_test_support)
add_dependencies(services_api_key_crash_test quillmere_key_writer)
target_compile_definitions(services_api_key_crash_test PRIVATE
  QUILLMERE_KEY_WRITER="$<TARGET_FILE:quillmere_key_writer>")
set_tests_properties(services_api_key_crash_test PROPERTIES TIMEOUT 600)
