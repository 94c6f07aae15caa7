# The application library: "<build>/bin/data/app.so" with its one export ue_app_main, over the
# composition root (which links what it starts) and remote control.
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(tandrell_app SHARED ${CMAKE_CURRENT_LIST_DIR}/app_entry.cpp)
target_link_libraries(tandrell_app PRIVATE app_root app_remote_control ue_channels ue::engine Qt6::Widgets)
set_target_properties(tandrell_app PROPERTIES
  OUTPUT_NAME app PREFIX "" SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/data
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# Every symbol must resolve at link time, not when the engine loads the library. The library's own symbols are
# bound at link time too (-Bsymbolic): otherwise each of its thousands of references to itself is looked up
# across every loaded library when the engine loads it. Libraries it does not use are not loaded with it.
target_link_options(tandrell_app PRIVATE LINKER:--no-undefined LINKER:-Bsymbolic LINKER:--as-needed)
tandrell_qt(tandrell_app)
tandrell_warnings(tandrell_app)

tandrell_add_test(app_entry_tests NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_entry_test.cpp
  LIBS ue_channels ue::engine Qt6::Widgets
  LABELS unit)
target_compile_definitions(app_entry_tests PRIVATE
  TANDRELL_DATA_FOLDER="${CMAKE_BINARY_DIR}/bin/data"
  TANDRELL_SCREENSHOT="${CMAKE_CURRENT_BINARY_DIR}/placeholder.png")
add_dependencies(app_entry_tests tandrell_app)

# The media library: what plays media through Qt Multimedia (the chat screens' voice notes, videos and caption
# previews, the ringtone), loaded when the first of them is made: "<build>/bin/data/media.so" beside app.so, whose
# code it uses. Whatever ships or copies app.so takes it along.
find_package(Qt6 REQUIRED COMPONENTS Multimedia)
find_package(QCoro6 REQUIRED COMPONENTS Core)
add_library(tandrell_media MODULE $<TARGET_OBJECTS:app_chat_media> $<TARGET_OBJECTS:app_call_media>)
target_link_libraries(tandrell_media PRIVATE tandrell_app Qt6::Multimedia Qt6::Widgets QCoro6::Core)
set_target_properties(tandrell_media PROPERTIES
  OUTPUT_NAME media PREFIX "" SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/data)
target_link_options(tandrell_media PRIVATE LINKER:--no-undefined)
tandrell_warnings(tandrell_media)
