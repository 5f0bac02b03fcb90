# Host tests link the host's plug-ins as well as the library.
quillmere_add_test(host_plugins SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugins_check.cpp LIBS QuillmereHost)
quillmere_add_test(host_appcast_updater SOURCES ${CMAKE_CURRENT_LIST_DIR}/appcast_updater_check.cpp
  LIBS QuillmereHost)
quillmere_add_test(host_browser_launcher SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser_launcher_check.cpp
  LIBS QuillmereHost)
