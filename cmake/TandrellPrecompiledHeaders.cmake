# Precompiled headers shared by many targets. The standard library, Qt, QCoro, JSON and GoogleTest are most of
# every source's preprocessed lines (over 100,000 of them); each target below reuses one of a few headers
# precompiled once per build instead of parsing them again for each source. Only outside headers go in, so a
# change to our own headers never makes the precompiled ones stale.
#
# A precompiled header is valid only for sources compiled with the flags it was made with: position-independent
# code for a library or a program, the language standard, the macros its headers test. Each set of flags has an
# owner target that makes the header; tandrell_share_precompiled_headers() gives each of our targets the owner
# that matches it. -Winvalid-pch with -Werror turns a mismatch into a build error, never a silent slow build.
include_guard(GLOBAL)

set(tandrell_pch_std
  <algorithm> <array> <chrono> <cstddef> <cstdint> <deque> <exception> <filesystem> <functional> <map> <memory>
  <numeric> <optional> <set> <sstream> <stdexcept> <string> <string_view> <tuple> <unordered_map> <utility>
  <variant> <vector>)
set(tandrell_pch_qt_core
  <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QHash> <QList> <QMap> <QObject> <QPointer> <QString>
  <QStringList> <QTimer> <QUrl> <QVariant> <QCoro/QCoroTask> <nlohmann/json.hpp>)
set(tandrell_pch_qt_widgets
  <QBoxLayout> <QColor> <QFont> <QImage> <QLabel> <QPixmap> <QWidget>)
set(tandrell_pch_test <gtest/gtest.h>)

# The owners, by name: the libraries they take their flags from, the headers, and the kind of target
# (a program's sources are compiled as position-independent executables, a library's as shared code).
set(tandrell_pch_qt_library_libs Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
set(tandrell_pch_qt_library_headers ${tandrell_pch_std} ${tandrell_pch_qt_core})
set(tandrell_pch_qt_library_kind library)
set(tandrell_pch_qt_widgets_library_libs ${tandrell_pch_qt_library_libs} Qt6::Widgets)
set(tandrell_pch_qt_widgets_library_headers ${tandrell_pch_qt_library_headers} ${tandrell_pch_qt_widgets})
set(tandrell_pch_qt_widgets_library_kind library)
set(tandrell_pch_qt_program_libs ${tandrell_pch_qt_library_libs})
set(tandrell_pch_qt_program_headers ${tandrell_pch_qt_library_headers})
set(tandrell_pch_qt_program_kind program)
set(tandrell_pch_qt_test_libs ${tandrell_pch_qt_library_libs} GTest::gtest)
set(tandrell_pch_qt_test_headers ${tandrell_pch_qt_library_headers} <QCoro/QCoroSignal> ${tandrell_pch_test})
set(tandrell_pch_qt_test_kind program)
set(tandrell_pch_qt_widgets_test_libs ${tandrell_pch_qt_widgets_library_libs} GTest::gtest)
set(tandrell_pch_qt_widgets_test_headers ${tandrell_pch_qt_widgets_library_headers} <QApplication>
  <QCoro/QCoroSignal> ${tandrell_pch_test})
set(tandrell_pch_qt_widgets_test_kind program)
set(tandrell_pch_test_libs GTest::gtest)
set(tandrell_pch_test_headers ${tandrell_pch_std} ${tandrell_pch_test})
set(tandrell_pch_test_kind program)

# Sources that parse their own includes. With the standard library precompiled, GCC 12 inlines std::string's
# operators differently and reports a false -Warray-bounds inside char_traits.h on `std::string(a) + "b"` in
# these files (the same code builds clean from its own includes); they stay as they were. A source that meets
# that report only with the shared headers belongs here.
set(tandrell_pch_skipped_sources
  app/accounts/auth_cubit_push_tokens.cpp
  app/accounts/push_token_sync.cpp
  app/core/models/tests/fuzz_test.cpp
  app/root/window/launch_at_login.cpp
  platform/system/preference_file_repair.cpp
  platform/window_manager/tests/qt_port_test.cpp
)

option(TANDRELL_PRECOMPILED_HEADERS "Share precompiled outside headers between targets" ON)

# Flags every owner and every target that uses a shared header has. -pthread defines _REENTRANT, which the
# standard library's headers test; GStreamer's targets add it to what links them, so everything has it.
function(_tandrell_pch_common_flags target)
  target_compile_options(${target} PRIVATE -pthread)
endfunction()

# Test code compiles at a level of its own in the sanitizer build (tandrell_test_optimisation); the header the tests
# share and every program that takes it are made at that level, since a header made with optimisation is not valid
# for code compiled without. (-O1 against -O2 is valid: both optimise.)
function(_tandrell_pch_test_level name target)
  if(tandrell_pch_${name}_libs MATCHES "GTest::")
    target_compile_options(${target} PRIVATE ${tandrell_test_sanitizer_optimisation})
  endif()
endfunction()

# The owner target of one precompiled header, made on first use.
function(_tandrell_pch_owner name out_var)
  set(owner tandrell_pch_${name})
  set(${out_var} ${owner} PARENT_SCOPE)
  if(TARGET ${owner})
    return()
  endif()
  set(source "${CMAKE_BINARY_DIR}/precompiled_headers/${name}.cpp")
  if(tandrell_pch_${name}_kind STREQUAL "program")
    set(text "int main() { return 0; }\n")
  else()
    set(text "// The owner of a shared precompiled header.\n")
  endif()
  file(CONFIGURE OUTPUT "${source}" CONTENT "${text}")
  if(tandrell_pch_${name}_kind STREQUAL "program")
    add_executable(${owner} "${source}")
  else()
    add_library(${owner} STATIC "${source}")
  endif()
  target_link_libraries(${owner} PRIVATE ${tandrell_pch_${name}_libs})
  # Qt code is compiled without Qt's keywords (GLib uses `signals`); the macro changes what the headers declare.
  if(tandrell_pch_${name}_libs MATCHES "Qt6::")
    target_compile_definitions(${owner} PRIVATE QT_NO_KEYWORDS)
  endif()
  target_precompile_headers(${owner} PRIVATE ${tandrell_pch_${name}_headers})
  _tandrell_pch_common_flags(${owner})
  _tandrell_pch_test_level(${name} ${owner})
  tandrell_warnings(${owner})
endfunction()

# The owner whose flags match `target`, or "" for a target that takes none (no Qt and no GoogleTest, another
# language standard, outside code).
function(_tandrell_pch_choice target out_var)
  set(${out_var} "" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  get_target_property(standard ${target} CXX_STANDARD)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${source_dir}" NORMALIZE ours)
  if(imported OR NOT ours OR (standard AND NOT standard EQUAL CMAKE_CXX_STANDARD) OR target MATCHES "^tandrell_pch_"
     OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
     OR NOT sources MATCHES "\\.(cpp|cc|cxx)(;|$)")
    return()
  endif()
  tandrell_link_closure(${target} linked)
  set(qt OFF)
  set(widgets OFF)
  set(gtest OFF)
  if(linked MATCHES "(^|;)Qt6::Core(;|$)")
    set(qt ON)
  endif()
  if(linked MATCHES "(^|;)Qt6::Widgets(;|$)")
    set(widgets ON)
  endif()
  if(linked MATCHES "(^|;)GTest::(gtest|GTest)(;|$)")
    set(gtest ON)
  endif()
  set(choice "")
  if(type STREQUAL "EXECUTABLE")
    if(gtest AND widgets)
      set(choice qt_widgets_test)
    elseif(gtest AND qt)
      set(choice qt_test)
    elseif(gtest)
      set(choice test)
    elseif(qt)
      set(choice qt_program)
    endif()
  elseif(widgets)
    set(choice qt_widgets_library)
  elseif(qt)
    set(choice qt_library)
  endif()
  set(${out_var} ${choice} PARENT_SCOPE)
endfunction()

# Marks the skipped sources among the target's own.
function(_tandrell_pch_skip target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE relative)
    if(relative IN_LIST tandrell_pch_skipped_sources)
      set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# Gives every target of the tree the shared precompiled header that matches it. Call once, after every folder.
function(tandrell_share_precompiled_headers)
  if(NOT TANDRELL_PRECOMPILED_HEADERS OR TANDRELL_WINDOWS_LEG OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Core Widgets Network)
  find_package(QCoro6 REQUIRED COMPONENTS Core)
  find_package(nlohmann_json REQUIRED)
  tandrell_tree_targets(targets)
  foreach(target IN LISTS targets)
    _tandrell_pch_choice(${target} choice)
    if(choice)
      _tandrell_pch_owner(${choice} owner)
      if(choice MATCHES "^qt_")
        target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
      endif()
      _tandrell_pch_common_flags(${target})
      _tandrell_pch_test_level(${choice} ${target})
      target_precompile_headers(${target} REUSE_FROM ${owner})
      _tandrell_pch_skip(${target})
    endif()
  endforeach()
endfunction()
