# Small helpers shared by every folder.

# Warnings on and fatal for our own code.
function(tandrell_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /WX)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror
      -Wno-missing-field-initializers)
  endif()
endfunction()

# Qt settings for our own Qt code: no keywords (GLib uses `signals`), strict string casts.
function(tandrell_qt target)
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS)
endfunction()

# tandrell_layer(target <platform|testing|bench|app>)
# Gives a target the include root of its layer: PUBLIC for a library (what links it sees it too), PRIVATE for a
# program. A layer's headers are spelled from its root ("platform/json/...", "testing/support/...", app's by
# area, "shell/theme/..."), and each root holds that layer alone, so a library reaches only the headers of the
# layers it links: platform code cannot name app/ or testing/ headers, and product code cannot name the test
# doubles. The repository root is on no include path. The root of platform/, testing/ and bench/ is a folder of
# the build holding one link to the layer's folder.
function(tandrell_layer target layer)
  if(layer STREQUAL "app")
    set(include_root "${CMAKE_SOURCE_DIR}/app")
  elseif(layer MATCHES "^(platform|testing|bench)$")
    set(include_root "${CMAKE_BINARY_DIR}/include_roots/${layer}")
    # Made again when the checkout moved.
    set(link_target "")
    if(IS_SYMLINK "${include_root}/${layer}")
      file(READ_SYMLINK "${include_root}/${layer}" link_target)
    endif()
    if(NOT link_target STREQUAL "${CMAKE_SOURCE_DIR}/${layer}")
      file(MAKE_DIRECTORY "${include_root}")
      file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${layer}" "${include_root}/${layer}" SYMBOLIC)
    endif()
  else()
    message(FATAL_ERROR "tandrell_layer: ${target}: no layer \"${layer}\"")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE "${include_root}")
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE "${include_root}")
  else()
    target_include_directories(${target} PUBLIC "${include_root}")
  endif()
endfunction()

# tandrell_add_test(name SOURCES a.cpp ... LIBS x y [LABELS unit] [ENV "K=V" ...] [TIMEOUT s] [NO_MAIN]
#                   [OWN_DISPLAY])
# One GoogleTest executable run as one CTest test. Label "unit" marks tests that also run under the
# sanitizer preset; "windows" tests run under Wine in the mingw leg. OWN_DISPLAY runs it on an X display of
# its own: a test that moves the pointer, captures the screen, maps windows or holds the clipboard then
# meets no other test's windows and runs beside them.
function(tandrell_add_test name)
  cmake_parse_arguments(T "NO_MAIN;OWN_DISPLAY" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # Application code reaches native code through the engine's C interface: a test of it that names no engine
  # runs on the stub engine.
  set(names_app_library OFF)
  set(names_engine OFF)
  foreach(lib IN LISTS T_LIBS)
    if(lib MATCHES "^app_")
      set(names_app_library ON)
    endif()
    if(lib MATCHES "^(ue_engine|ue_stub_engine|ue::engine)$")
      set(names_engine ON)
    endif()
  endforeach()
  if(names_app_library AND NOT names_engine)
    list(APPEND T_LIBS ue_stub_engine)
  endif()
  if(T_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  # Any test may use the test kit and the service doubles.
  tandrell_layer(${name} testing)
  tandrell_warnings(${name})
  if(NOT WIN32)
    # A test program is compiled once and run once a build: -O1 generates its code in about four fifths of the
    # time -O2 takes, and the code it tests keeps the build's own level.
    target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
    # The engine library provides the C interface that static libraries listed after it use.
    target_link_options(${name} PRIVATE -Wl,--no-as-needed)
  endif()
  if(T_OWN_DISPLAY AND NOT WIN32)
    add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/testing/support/with-display $<TARGET_FILE:${name}> ${T_ARGS})
  else()
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  foreach(label IN LISTS T_LABELS)
    set_property(GLOBAL APPEND PROPERTY tandrell_test_labels ${label})
    set_property(GLOBAL APPEND PROPERTY tandrell_tests_labelled_${label} ${name})
  endforeach()
  if(T_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
endfunction()

# One build target per test label, "tests_<label>": it builds what `ctest -L <label>` runs (the programs a
# test starts are its dependencies). Call once, after every folder.
function(tandrell_add_test_groups)
  get_property(labels GLOBAL PROPERTY tandrell_test_labels)
  list(REMOVE_DUPLICATES labels)
  foreach(label IN LISTS labels)
    get_property(tests GLOBAL PROPERTY tandrell_tests_labelled_${label})
    add_custom_target(tests_${label})
    add_dependencies(tests_${label} ${tests})
  endforeach()
endfunction()

# Every folder of the tree that has a CMakeLists.txt is part of the build: a folder no parent adds would be left
# out without a word (its tests would never run). Folders under a "win32" folder may be the Windows leg's alone.
# Call once, after every folder of the Linux build, with the top-level folders.
function(tandrell_check_folders_reached)
  set(reached "")
  set(pending "${CMAKE_SOURCE_DIR}")
  while(pending)
    list(POP_FRONT pending dir)
    get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND reached ${children})
    list(APPEND pending ${children})
  endwhile()
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE lists "${CMAKE_SOURCE_DIR}/${folder}/CMakeLists.txt")
    foreach(list_file IN LISTS lists)
      get_filename_component(dir "${list_file}" DIRECTORY)
      if(NOT dir IN_LIST reached AND NOT dir MATCHES "/node_modules/|/win32(/|$)")
        file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${dir}")
        message(FATAL_ERROR "${rel} has a CMakeLists.txt but no folder above it adds it")
      endif()
    endforeach()
  endforeach()
endfunction()

# Every target the tree's folders define, in the order of the folders.
function(tandrell_tree_targets out_var)
  set(found "")
  set(pending "${CMAKE_SOURCE_DIR}")
  while(pending)
    list(POP_FRONT pending dir)
    get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${children})
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND found ${targets})
  endwhile()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# No target has the repository root on its include path: with it, any code could name any header of the tree
# (app/, testing/, host/) whether it links that library or not. Call once, after every folder.
function(tandrell_check_include_roots)
  tandrell_tree_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    set(properties INTERFACE_INCLUDE_DIRECTORIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND properties INCLUDE_DIRECTORIES)
    endif()
    foreach(property IN LISTS properties)
      get_target_property(include_dirs ${target} ${property})
      foreach(include_dir IN LISTS include_dirs)
        string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" include_dir "${include_dir}")
        cmake_path(NORMAL_PATH include_dir)
        cmake_path(NORMAL_PATH CMAKE_SOURCE_DIR OUTPUT_VARIABLE source_dir)
        string(REGEX REPLACE "/$" "" include_dir "${include_dir}")
        string(REGEX REPLACE "/$" "" source_dir "${source_dir}")
        if(include_dir STREQUAL source_dir)
          message(FATAL_ERROR "${target} has the repository root on its include path (${property}): "
            "give it its layer's root with tandrell_layer")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# The Windows leg builds GoogleTest from Debian's source package with the cross compiler.
macro(tandrell_find_gtest_from_source)
  if(NOT TARGET GTest::gtest)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # Its own CMake project defines the GTest:: aliases.
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/_googletest" EXCLUDE_FROM_ALL)
  endif()
endmacro()
