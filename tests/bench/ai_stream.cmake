# The driver test runs the built ai_stream program.
add_dependencies(bench_ai_stream_test ai_stream)
target_compile_definitions(bench_ai_stream_test PRIVATE
  AI_STREAM_PROGRAM="$<TARGET_FILE:ai_stream>")
