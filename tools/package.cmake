# What `cmake --install` puts under the prefix, and the packages CPack makes of it:
#   cmake --install build --prefix DIR
#   (cd build && cpack -G DEB)       positioncontrol_VERSION_amd64.deb, on Debian
#   (cd build-win && cpack -G ZIP)   positioncontrol-VERSION-win64.zip, the Windows build
# Rules name targets, not folders, so they hold wherever a target's folder is.
include(GNUInstallDirs)

# The two programs and the plot tool; the simulated radio library as a shared
# library, for a program that loads its radio library at run time, with the
# declarations it implements; the README with the manuals in docs/ beside it, as in
# the source tree, so its links hold; the copyright file.
install(TARGETS positioncontrol arena-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/plot-run.py DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET robot_sim_radio_shared)
  install(TARGETS robot_sim_radio_shared
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/robot/RobotRadio.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${PROJECT_NAME})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/tools/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.svg")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "positioncontrol maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Drives two-wheeled robots through waypoints under an overhead camera; with an arena simulator")
set(CPACK_PACKAGE_DESCRIPTION
  "positioncontrol drives small two-wheeled robots through waypoints in an arena (the four corners of a rectangle unless a waypoint file gives others), seen by an overhead camera's tracking server and commanded over the robots' radio library. arena-sim plays the tracking server and the robots, and the simulated radio library (libpc-sim-radio) talks to it, so the whole system runs on one computer; plot-run.py draws a run.")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
# Nothing of the build directory's own path in the archives.
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

# Debian: the name apt expects (positioncontrol_1.2.0_amd64.deb) and the library
# dependencies found by dpkg-shlibdeps from what the binaries link (the C and C++
# runtimes, cpp-httplib's shared library for the live views).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Windows: the .exe files and the .dll, the runtime linked in statically.
if(WIN32)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()

include(CPack)
