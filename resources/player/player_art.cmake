# The player's and the equalizer's bitmaps, rendered from the SVG sources here at build time and
# carried in the program as resources ":/player/NAME.bmp" and ":/player/NAME@2x.bmp".
add_executable(render_bitmaps ${CMAKE_SOURCE_DIR}/tools/render_bitmaps.cpp)
target_link_libraries(render_bitmaps PRIVATE Qt6::Gui Qt6::Svg)

file(GLOB player_art_svgs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/player/*.svg)
set(player_art_dir ${CMAKE_BINARY_DIR}/player_art)
set(player_art_bitmaps "")
foreach(svg IN LISTS player_art_svgs)
  get_filename_component(name ${svg} NAME_WE)
  list(APPEND player_art_bitmaps ${player_art_dir}/${name}.bmp ${player_art_dir}/${name}@2x.bmp)
endforeach()
add_custom_command(OUTPUT ${player_art_bitmaps}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${player_art_dir}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:render_bitmaps> ${player_art_dir} ${player_art_svgs}
  DEPENDS render_bitmaps ${player_art_svgs}
  COMMENT "Rendering the player artwork")
qt_add_resources(quillatone_gui player_art PREFIX /player BASE ${player_art_dir}
                 FILES ${player_art_bitmaps})
