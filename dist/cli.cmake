# The command-line tool's manual page (from its usage text) and its shell completion.
set(man_page ${CMAKE_BINARY_DIR}/dist/quillatone-cli.1)
add_custom_command(OUTPUT ${man_page}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          ${CMAKE_COMMAND} -D CLI=$<TARGET_FILE:quillatone-cli> -D OUT=${man_page}
          -P ${CMAKE_SOURCE_DIR}/dist/man_page.cmake
  DEPENDS quillatone-cli ${CMAKE_SOURCE_DIR}/dist/man_page.cmake
  COMMENT "Writing the manual page of quillatone-cli")
add_custom_target(man_page ALL DEPENDS ${man_page})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(completion ${CMAKE_SOURCE_DIR}/dist/quillatone-cli.bash)
install(FILES ${completion} RENAME quillatone-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(QUILLATONE_GUI)
  install(FILES ${completion} RENAME quillatone
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()
