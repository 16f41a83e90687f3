# The Linux package: what `cmake --install` puts under the prefix, and CPack's Debian
# package of it (scripts/package-linux.sh builds and checks it). The program, started from
# the desktop's menu, reads its pictures from <prefix>/share/vemora-quelto, found from its
# own folder <prefix>/bin (src/app/file_locations.h), so those two folders are fixed here
# rather than taken from GNUInstallDirs, whose choices may differ per distribution.
if(WIN32 OR NOT TARGET vemora_quelto OR NOT TARGET vemora_armband_sim OR NOT TARGET pictures)
  return()
endif()

set(VEMORA_PACKAGE_NAME vemora-quelto)
# Installing (and CPack, which installs) takes what is built and builds nothing more:
# scripts/package-linux.sh builds the installed targets only, not the tests and benchmarks.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# The desktop entry, the icon and the AppStream component share one reverse-DNS name, of
# the maker's web site (src/app/web_pages.h).
set(VEMORA_APP_ID example.vemora.Quelto)
set(VEMORA_MAINTAINER "Vemora <help@vemora.test>")
set(vemora_packaging ${PROJECT_SOURCE_DIR}/packaging/linux)
set(vemora_generated ${PROJECT_BINARY_DIR}/packaging)

install(TARGETS vemora_quelto vemora_cli vemora_armband_sim RUNTIME DESTINATION bin)
# liblsl, when the build made its own (cmake/lsl.cmake) rather than taking the system's:
# Debian has none, so the package carries it as a private library under its soname, in
# the package's own folder of the architecture's library directory (no ldconfig), found
# by the program through its RPATH, and stripped as the executables are.
if(VEMORA_LSL_RUNTIME AND NOT VEMORA_LSL_RUNTIME MATCHES "^/usr/")
  get_filename_component(vemora_lsl_dir "${VEMORA_LSL_RUNTIME}" DIRECTORY)
  file(GLOB vemora_lsl_soname LIST_DIRECTORIES false RELATIVE "${vemora_lsl_dir}"
    "${vemora_lsl_dir}/liblsl.so.[0-9]*")
  list(FILTER vemora_lsl_soname INCLUDE REGEX "^liblsl\\.so\\.[0-9]+$")
  set(vemora_private_libraries lib/${CMAKE_LIBRARY_ARCHITECTURE}/${VEMORA_PACKAGE_NAME})
  install(FILES "${VEMORA_LSL_RUNTIME}" DESTINATION ${vemora_private_libraries}
    RENAME "${vemora_lsl_soname}")
  install(CODE "
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${vemora_private_libraries}/${vemora_lsl_soname}\"
      COMMAND_ERROR_IS_FATAL ANY)")
  set_target_properties(vemora_quelto PROPERTIES
    INSTALL_RPATH "\$ORIGIN/../${vemora_private_libraries}")
endif()
install(DIRECTORY ${PROJECT_BINARY_DIR}/resources/icons ${PROJECT_BINARY_DIR}/resources/hand_pic
  DESTINATION share/${VEMORA_PACKAGE_NAME} FILES_MATCHING PATTERN "*.png")
# The mark of an installation: the program never takes this folder as its working folder.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/installation.txt DESTINATION share/${VEMORA_PACKAGE_NAME})

# The desktop's menu: the entry, its icon (the drawing, and a picture for desktops that
# want one) and the software centres' description.
install(FILES ${vemora_packaging}/${VEMORA_APP_ID}.desktop DESTINATION share/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/logo_icon.svg
  DESTINATION share/icons/hicolor/scalable/apps RENAME ${VEMORA_APP_ID}.svg)
install(FILES ${PROJECT_BINARY_DIR}/resources/icons/logo_icon.png
  DESTINATION share/icons/hicolor/256x256/apps RENAME ${VEMORA_APP_ID}.png)
# The release's date: the build's day, or SOURCE_DATE_EPOCH's for a reproducible build.
string(TIMESTAMP VEMORA_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP VEMORA_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${vemora_packaging}/${VEMORA_APP_ID}.metainfo.xml.in
  ${vemora_generated}/${VEMORA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${vemora_generated}/${VEMORA_APP_ID}.metainfo.xml DESTINATION share/metainfo)

# Debian's documents: the copyright, and the changelog compressed as policy asks
# (gzip -9n: no name or time inside, so the same build gives the same bytes).
configure_file(${vemora_packaging}/changelog.in ${vemora_generated}/changelog @ONLY)
find_program(VEMORA_GZIP gzip REQUIRED)
install(CODE "
  execute_process(COMMAND \"${VEMORA_GZIP}\" -9nf \"${vemora_generated}/changelog\" -c
    OUTPUT_FILE \"${vemora_generated}/changelog.gz\" COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${vemora_packaging}/copyright ${vemora_generated}/changelog.gz
  DESTINATION share/doc/${VEMORA_PACKAGE_NAME})

# A man page per executable, made from its --help and --version by help2man when the
# package is put together (the executables answer both without a display).
find_program(VEMORA_HELP2MAN help2man)
if(VEMORA_HELP2MAN)
  set(vemora_man_pages)
  foreach(entry IN ITEMS
      "vemora_quelto|record an armband, train a gesture classifier and test it live"
      "vemora_cli|train, evaluate and export from saved armband sessions"
      "vemora_armband_sim|a simulated armband on a pseudo-terminal")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 executable)
    list(GET entry 1 summary)
    set(page ${vemora_generated}/man/${executable}.1)
    install(CODE "
      file(MAKE_DIRECTORY \"${vemora_generated}/man\")
      execute_process(
        COMMAND \"${VEMORA_HELP2MAN}\" --no-info --no-discard-stderr --section 1
          --source Vemora --name \"${summary}\" --output \"${page}\"
          \"$<TARGET_FILE:${executable}>\"
        COMMAND_ERROR_IS_FATAL ANY)
      execute_process(COMMAND \"${VEMORA_GZIP}\" -9nf \"${page}\" COMMAND_ERROR_IS_FATAL ANY)")
    list(APPEND vemora_man_pages ${page}.gz)
  endforeach()
  install(FILES ${vemora_man_pages} DESTINATION share/man/man1)
else()
  message(STATUS "help2man not found: the package would have no man pages")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VEMORA_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR Vemora)
set(CPACK_PACKAGE_CONTACT "${VEMORA_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "force-myography armband gesture trainer")
set(CPACK_PACKAGE_DESCRIPTION
  "Desktop tool for the Vemora armband: eight force sensors and an IMU on the
forearm. It finds the armband on a serial link, calibrates it, records hand
gestures while showing a picture of each, trains an SVM classifier on the
recordings and classifies the live signal; predictions can steer an EV3
robot. Includes vemora_cli, which works on saved sessions, and
vemora_armband_sim, a simulated armband for trying it all without one.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VEMORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.vemora.example/)
# The libraries from the executables themselves (dpkg-shlibdeps); the window's font,
# which is looked up by name, by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
include(CPack)
