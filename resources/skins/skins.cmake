# The skins: each folder resources/skins/NAME/ becomes skins/NAME.zip beside the executables
# (where the program looks when run from the build tree) and is installed under share/.
set(QUILLATONE_SKIN_NAMES default default1 dream feature mac flash techno Sport win9x)
set(QUILLATONE_SKINS_DIR ${CMAKE_BINARY_DIR}/skins)
set(skin_archives "")
foreach(name IN LISTS QUILLATONE_SKIN_NAMES)
  set(source_dir ${CMAKE_CURRENT_LIST_DIR}/${name})
  file(GLOB_RECURSE skin_files CONFIGURE_DEPENDS RELATIVE ${source_dir} ${source_dir}/*)
  list(SORT skin_files)
  set(archive ${QUILLATONE_SKINS_DIR}/${name}.zip)
  list(TRANSFORM skin_files PREPEND ${source_dir}/ OUTPUT_VARIABLE skin_depends)
  # A fixed date keeps the archives the same from build to build.
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLATONE_SKINS_DIR}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${archive} --format=zip --mtime=2024-01-01 -- ${skin_files}
    WORKING_DIRECTORY ${source_dir}
    DEPENDS ${skin_depends}
    COMMENT "Packing the skin ${name}"
    VERBATIM)
  list(APPEND skin_archives ${archive})
endforeach()
add_custom_target(skins ALL DEPENDS ${skin_archives})
install(FILES ${skin_archives} DESTINATION ${CMAKE_INSTALL_DATADIR}/quillatone/skins)
