# The Debian package: `cmake --build build --target package` after a release build.
# Its dependencies are worked out by dpkg-shlibdeps from the libraries the programs link; the
# pieces Qt and the desktop load at run time are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillatone)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "audio converter with a small player")
set(CPACK_PACKAGE_DESCRIPTION
    "Quillatone converts audio files (WAV, MP3, Ogg Vorbis, WMA, Monkey's Audio, Musepack,\
 Speex, FLAC, AAC, WavPack) and the tracks of CUE sheets to WAV, MP3, WMA, Ogg Vorbis or\
 Monkey's Audio, carrying their tags. A skinned player with a spectrum and an equalizer\
 plays the list. quillatone-cli does the same from a shell.")
set(CPACK_PACKAGE_CONTACT "Quillatone developers <${QUILLATONE_SUPPORT_MAIL}>")
if(NOT QUILLATONE_SUPPORT_MAIL)
  set(CPACK_PACKAGE_CONTACT "Quillatone developers")
endif()
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Chinese texts of Qt's own dialogs and a CJK font are welcome but not needed (the X11
# platform plugin comes with libqt6gui6, the SVG plugins with libqt6svg6).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-wqy-microhei | fonts-noto-cjk")
if(QUILLATONE_WEBSITE_URL)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUILLATONE_WEBSITE_URL})
endif()
include(CPack)
