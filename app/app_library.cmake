# The application library: "<build>/bin/data/app.so" with its one export ue_app_main, linking every app_<sub>
# static library. Skipped when the embedding is not part of the build.
if(TANDRELL_WINDOWS_LEG OR NOT TARGET ue_channels)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Widgets)
# The shell and the accounts need each other; repeat the pair on the link line until both are resolved.
foreach(lib IN LISTS TANDRELL_APP_LIBRARIES)
  set_property(TARGET ${lib} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
endforeach()
add_library(tandrell_app SHARED ${CMAKE_CURRENT_LIST_DIR}/app_entry.cpp)
target_link_libraries(tandrell_app PRIVATE ${TANDRELL_APP_LIBRARIES} ue_channels ue::engine Qt6::Widgets)
set_target_properties(tandrell_app PROPERTIES
  OUTPUT_NAME app PREFIX "" SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/data
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
# Every symbol must resolve at link time, not when the engine loads the library.
target_link_options(tandrell_app PRIVATE LINKER:--no-undefined)
tandrell_qt(tandrell_app)
tandrell_warnings(tandrell_app)

tandrell_add_test(tandrell_app_entry_test NO_MAIN
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_entry_test.cpp
  LIBS ue_channels ue::engine Qt6::Widgets
  LABELS unit)
target_compile_definitions(tandrell_app_entry_test PRIVATE
  TANDRELL_DATA_FOLDER="${CMAKE_BINARY_DIR}/bin/data"
  TANDRELL_SCREENSHOT="${CMAKE_CURRENT_BINARY_DIR}/placeholder.png")
add_dependencies(tandrell_app_entry_test tandrell_app)
