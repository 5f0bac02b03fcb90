# The driver test runs the built model_format program.
add_dependencies(bench_model_format_test model_format)
target_compile_definitions(bench_model_format_test PRIVATE
  MODEL_FORMAT_PROGRAM="$<TARGET_FILE:model_format>")
