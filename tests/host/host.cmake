# Host tests link the host's plug-ins as well as the library.
quillmere_add_test(host_plugins SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugins_check.cpp LIBS QuillmereHost)
