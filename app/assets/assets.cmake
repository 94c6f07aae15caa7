# Embeds the application's assets (built-in translations, logos, the notification icon, the ringtone, the icons
# used from the icon set) into a target as Qt resources: ":/assets/<file>" and ":/icons/<style>_<name>.svg".
include_guard(GLOBAL)

set(TANDRELL_ASSETS_DIR ${CMAKE_CURRENT_LIST_DIR})

function(tandrell_embed_assets target)
  get_property(done GLOBAL PROPERTY tandrell_assets_embedded)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY tandrell_assets_embedded ON)

  set(icons_root ${TANDRELL_ASSETS_DIR}/node_modules/@material-design-icons/svg)
  if(NOT EXISTS ${icons_root})
    message(FATAL_ERROR "The icon set is missing: run scripts/setup (npm ci in app/assets)")
  endif()
  file(STRINGS ${TANDRELL_ASSETS_DIR}/icons.txt icon_lines REGEX "^[a-z]")
  set(out ${CMAKE_BINARY_DIR}/generated/assets)
  set(files "")
  foreach(line IN LISTS icon_lines)
    string(REPLACE "/" "_" flat ${line})
    configure_file(${icons_root}/${line}.svg ${out}/icons/${flat}.svg COPYONLY)
    set_source_files_properties(${out}/icons/${flat}.svg PROPERTIES QT_RESOURCE_ALIAS icons/${flat}.svg)
    list(APPEND files ${out}/icons/${flat}.svg)
  endforeach()
  foreach(asset fallback.json app_logo_light.png app_logo_dark.png notification_icon.png)
    set_source_files_properties(${TANDRELL_ASSETS_DIR}/${asset} PROPERTIES QT_RESOURCE_ALIAS assets/${asset})
    list(APPEND files ${TANDRELL_ASSETS_DIR}/${asset})
  endforeach()
  # The ringtone, under the name the call side plays it by.
  set(ringtone ${TANDRELL_ASSETS_DIR}/ringtone_disco.mp3)
  set_source_files_properties(${ringtone} PROPERTIES QT_RESOURCE_ALIAS android/app/src/main/res/raw/ringtone_disco.mp3)
  list(APPEND files ${ringtone})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TANDRELL_ASSETS_DIR}/icons.txt)
  # The target form keeps the resources of a static library linked into every program that uses it.
  qt_add_resources(${target} tandrell_assets PREFIX "/" FILES ${files})
endfunction()
