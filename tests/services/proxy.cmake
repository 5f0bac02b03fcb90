# The proxy test's certificate and key for the host that only its proxy reaches.
target_compile_definitions(services_ai_proxy_test PRIVATE
  QUILLMERE_TEST_TLS_DIR="${CMAKE_CURRENT_LIST_DIR}/tls")
