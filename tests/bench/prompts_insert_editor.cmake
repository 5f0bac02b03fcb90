# The driver test runs the built prompts program.
add_dependencies(bench_prompts_insert_editor_test prompts)
target_compile_definitions(bench_prompts_insert_editor_test PRIVATE
  PROMPTS_PROGRAM="$<TARGET_FILE:prompts>")
