# The Windows forms of the host services that differ (included by host/CMakeLists.txt under
# WIN32): the serial port through the Windows communications API, text conversion through the
# Windows code pages (MinGW has no iconv), file moves through MoveFileExA, and the INI parser
# (host/win/) in place of the inih library.
get_target_property(cardhost_sources cardhost SOURCES)
list(REMOVE_ITEM cardhost_sources sync_com_posix.cc text_convert_posix.cc file_move.cc)
list(APPEND cardhost_sources sync_com_win.cc text_convert_win.cc file_move_win.cc)
set_target_properties(cardhost PROPERTIES SOURCES "${cardhost_sources}")

add_library(cardlink_ini STATIC win/ini_parse.cc)
target_include_directories(cardlink_ini PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/win)
target_link_libraries(cardlink_ini PRIVATE cardlink_warnings)
# localtime_r and gmtime_r, which MinGW declares only on request (not globally: the request
# also turns rand_r into a macro that ACE's headers trip over).
set_source_files_properties(rq_string.cc PROPERTIES
                            COMPILE_DEFINITIONS _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
