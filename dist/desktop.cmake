# What a Linux desktop needs of an installed program: the menu entry, the icon in every size,
# the AppStream metadata, the MIME type the shared database lacks.
set(QUILLATONE_SCREENSHOTS_URL "" CACHE STRING
    "Address of docs/screenshots on the web, for the AppStream screenshots (empty: the website's screenshots/, or none)")
set(dist_dir ${CMAKE_SOURCE_DIR}/dist)
set(dist_build_dir ${CMAKE_BINARY_DIR}/dist)

# The icon: the SVG for scalable use and PNG renderings for the fixed sizes.
set(QUILLATONE_ICON_SIZES 16 22 24 32 48 64 128 256)
set(icon_svg ${CMAKE_SOURCE_DIR}/resources/icons/quillatone.svg)
add_executable(render_icons ${CMAKE_SOURCE_DIR}/tools/render_icons.cpp)
target_link_libraries(render_icons PRIVATE Qt6::Gui Qt6::Svg)
set(icon_pngs "")
foreach(size IN LISTS QUILLATONE_ICON_SIZES)
  list(APPEND icon_pngs ${dist_build_dir}/quillatone-${size}.png)
endforeach()
add_custom_command(OUTPUT ${icon_pngs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${dist_build_dir}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:render_icons> ${icon_svg} ${dist_build_dir} ${QUILLATONE_ICON_SIZES}
  DEPENDS render_icons ${icon_svg}
  COMMENT "Rendering the application icon")
add_custom_target(desktop_icons ALL DEPENDS ${icon_pngs})
foreach(size IN LISTS QUILLATONE_ICON_SIZES)
  install(FILES ${dist_build_dir}/quillatone-${size}.png RENAME quillatone.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The metadata lists the media types of the menu entry, the one list of them.
file(STRINGS ${dist_dir}/quillatone.desktop mime_line REGEX "^MimeType=")
# (file(STRINGS) keeps the line's semicolons escaped.)
string(REGEX REPLACE "^MimeType=" "" mime_types "${mime_line}")
string(REPLACE "\\;" ";" mime_types "${mime_types}")
string(REGEX REPLACE ";$" "" mime_types "${mime_types}")
set(QUILLATONE_METAINFO_MEDIATYPES "")
foreach(type IN LISTS mime_types)
  string(APPEND QUILLATONE_METAINFO_MEDIATYPES "    <mediatype>${type}</mediatype>\n")
endforeach()
set(QUILLATONE_METAINFO_URLS "")
if(QUILLATONE_WEBSITE_URL)
  set(QUILLATONE_METAINFO_URLS "  <url type=\"homepage\">${QUILLATONE_WEBSITE_URL}</url>")
endif()
set(screenshots_url ${QUILLATONE_SCREENSHOTS_URL})
if(NOT screenshots_url AND QUILLATONE_WEBSITE_URL)
  set(screenshots_url ${QUILLATONE_WEBSITE_URL}/screenshots)
endif()
set(QUILLATONE_METAINFO_SCREENSHOTS "")
if(screenshots_url)
  string(REGEX REPLACE "/$" "" screenshots_url ${screenshots_url})
  # AppStream takes screenshots only as web addresses.
  set(shots
      "main_window.png|The list of files to convert, with their lengths, sizes and types"
      "player_equalizer.png|The player with its spectrum and the equalizer"
      "properties_general.png|A file's technical details and tags"
      "progress_mid_batch.png|A batch on its way"
      "options_mp3.png|The MP3 options")
  string(APPEND QUILLATONE_METAINFO_SCREENSHOTS "  <screenshots>\n")
  set(type " type=\"default\"")
  foreach(shot IN LISTS shots)
    string(REPLACE "|" ";" shot "${shot}")
    list(GET shot 0 file)
    list(GET shot 1 caption)
    string(APPEND QUILLATONE_METAINFO_SCREENSHOTS
           "    <screenshot${type}>\n      <caption>${caption}</caption>\n"
           "      <image>${screenshots_url}/${file}</image>\n    </screenshot>\n")
    set(type "")
  endforeach()
  string(APPEND QUILLATONE_METAINFO_SCREENSHOTS "  </screenshots>")
endif()
configure_file(${dist_dir}/quillatone.metainfo.xml.in ${dist_build_dir}/quillatone.metainfo.xml
               @ONLY)

install(FILES ${dist_dir}/quillatone.desktop RENAME ${QUILLATONE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dist_build_dir}/quillatone.metainfo.xml RENAME ${QUILLATONE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${dist_dir}/quillatone-mime.xml RENAME quillatone.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
