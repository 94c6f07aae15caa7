# Unity builds: each target compiles its sources in a few batches, one file including several, instead of one by
# one. The sources of a target share most of what they include and instantiate (the standard library, Qt, QCoro,
# JSON, GoogleTest, a test program's fixture): a batch parses and generates that once.
#
# CMake's own UNITY_BUILD names the sources by absolute path, so a checkout elsewhere (a fresh clone) would miss the
# compiler cache on every batch; the batches here name them relative to the batch file, which sits in the build
# folder of the checkout, and the cache finds them in any clone.
#
# Static libraries are batched too. A program takes from an archive only the objects it uses, so a batch brings its
# neighbours' references along: each library therefore links every library its sources call into, and the one
# interface a program chooses instead, the engine's C interface behind the channel wrapper, comes from the stub
# engine in a program that links the wrapper and names no engine (see _tandrell_unity_engines).
#
# A source stays out of the batches when it has compile settings of its own (definitions, options, include
# folders), skips the shared precompiled header, is generated, is marked SKIP_UNITY_BUILD_INCLUSION or is listed
# below. The Windows leg compiles its few sources one by one.
include_guard(GLOBAL)

# Sources that cannot share a batch: they define a name another source of their target defines too (a helper of
# the same name in an anonymous namespace, a file-local constant), or a using-directive that makes another source's
# names ambiguous. Paths from the top of the checkout.
set(tandrell_unity_skipped_sources
  app/accounts/auth_cubit_account.cpp
  app/calls/voip_call_flow.cpp
  app/chat/screens/actions/message_info_sheet.cpp
  app/chat/screens/attachments/unified_file_viewer.cpp
  app/chat/screens/composer/message_input_bar.cpp
  app/chat/screens/composer/reply_strip.cpp
  app/chat/screens/composer/tests/emoji_panel_test.cpp
  app/root/startup/tests/start_frame_test.cpp
  bench/chat_screens/outside_input_bench.cpp
  bench/chat_screens/pane_bench.cpp
  bench/chat_screens/screen_bench.cpp
  platform/embedding/tests/method_codec_test.cpp
)

option(TANDRELL_UNITY_BUILD "Compile each target's sources in batches" ON)
set(TANDRELL_UNITY_BATCH_SIZE 8 CACHE STRING "Sources a unity batch includes at most")

# The sources of `target` a batch may include, absolute paths in the order of the target.
function(_tandrell_unity_candidates target out_var)
  set(${out_var} "" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  get_target_property(source_dir ${target} SOURCE_DIR)
  cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${source_dir}" NORMALIZE ours)
  if(imported OR NOT ours OR target MATCHES "^tandrell_pch_"
     OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(candidates "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE generated)
    if(generated)
      continue()
    endif()
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${CMAKE_SOURCE_DIR}" OUTPUT_VARIABLE relative)
    set(own_settings FALSE)
    if(relative IN_LIST tandrell_unity_skipped_sources)
      set(own_settings TRUE)
    endif()
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES GENERATED
                     SKIP_PRECOMPILE_HEADERS SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY)
      get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
      if(value AND NOT value STREQUAL "NOTFOUND")
        set(own_settings TRUE)
      endif()
    endforeach()
    if(NOT own_settings)
      list(APPEND candidates "${path}")
    endif()
  endforeach()
  set(${out_var} ${candidates} PARENT_SCOPE)
endfunction()

# Gives every target of the tree with two or more sources its batches. Call once, after every folder and after
# tandrell_share_precompiled_headers (a source that skips the shared header stays out).
function(tandrell_unity_build)
  if(NOT TANDRELL_UNITY_BUILD OR TANDRELL_WINDOWS_LEG)
    return()
  endif()
  # A file moved or renamed would drop out of the list without a word and come back into a batch.
  foreach(source IN LISTS tandrell_unity_skipped_sources)
    if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${source}")
      message(FATAL_ERROR "tandrell_unity_skipped_sources names ${source}, which does not exist")
    endif()
  endforeach()
  # A source's HEADER_FILE_ONLY holds for every target of its folder that lists it: a source goes into batches
  # only when each target of that folder that lists it batches it too.
  tandrell_tree_targets(targets_found)
  foreach(target IN LISTS targets_found)
    _tandrell_unity_candidates(${target} candidates)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(all "")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\$<")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
        list(APPEND all "${path}")
      endif()
    endforeach()
    set(candidates_${target} ${candidates})
    set(sources_${target} ${all})
    set(dir_${target} "${source_dir}")
  endforeach()
  # Until nothing changes: a target with fewer than two candidates batches none, and a source one target of a
  # folder compiles on its own stays on its own in every target of that folder.
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    foreach(target IN LISTS targets_found)
      list(LENGTH candidates_${target} count)
      if(count LESS 2)
        set(candidates_${target} "")
      endif()
    endforeach()
    foreach(target IN LISTS targets_found)
      foreach(source IN LISTS sources_${target})
        if(NOT source IN_LIST candidates_${target})
          foreach(other IN LISTS targets_found)
            if(dir_${other} STREQUAL dir_${target} AND source IN_LIST candidates_${other})
              list(REMOVE_ITEM candidates_${other} "${source}")
              set(changed TRUE)
            endif()
          endforeach()
        endif()
      endforeach()
    endforeach()
  endwhile()
  foreach(target IN LISTS targets_found)
    if(candidates_${target})
      _tandrell_unity_batches(${target} ${candidates_${target}})
    endif()
  endforeach()
  _tandrell_unity_engines("${targets_found}")
endfunction()

# The channel wrapper calls the engine's C interface, which the program provides by the engine it links (the Qt
# engine or the stub). A program that took only the wrapper's codec from the archive needed no engine; with the
# wrapper or a library over it in batches, the messenger may come along with the codec, so each program that links
# the wrapper and names no engine gets the stub engine, as a test of application code does.
function(_tandrell_unity_engines targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE" OR target MATCHES "^tandrell_pch_")
      continue()
    endif()
    tandrell_link_closure(${target} linked)
    if("ue_channels" IN_LIST linked AND NOT "ue_engine" IN_LIST linked AND NOT "ue_stub_engine" IN_LIST linked)
      target_link_libraries(${target} PRIVATE ue_stub_engine)
    endif()
  endforeach()
endfunction()

# Writes the batch files of `target` and compiles them in place of the sources they include.
function(_tandrell_unity_batches target)
  set(sources ${ARGN})
  list(SORT sources)
  list(LENGTH sources count)
  # Batches of even size: 9 sources in batches of 8 make 5 and 4, not 8 and 1.
  math(EXPR batches "(${count} + ${TANDRELL_UNITY_BATCH_SIZE} - 1) / ${TANDRELL_UNITY_BATCH_SIZE}")
  set(folder "${CMAKE_BINARY_DIR}/unity/${target}")
  set(index 0)
  set(batch 0)
  set(text "")
  foreach(source IN LISTS sources)
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${folder}" OUTPUT_VARIABLE relative)
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR index "${index} + 1")
    math(EXPR end "(${batch} + 1) * ${count} / ${batches}")
    if(index EQUAL end)
      set(file "${folder}/unity_${batch}.cpp")
      file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
      target_sources(${target} PRIVATE "${file}")
      # GCC takes each included source for a header and reports a coroutine of it whose frame holds a file-local
      # value (a logging category, a helper type) as a type with internal linkage used in a header.
      set_source_files_properties("${file}" TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS
                                                                                 -Wno-subobject-linkage)
      math(EXPR batch "${batch} + 1")
      set(text "")
    endif()
  endforeach()
  set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()
