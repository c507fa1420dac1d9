# Where cmake --install puts the programs and their manual pages, and the Debian package of
# both that cpack builds from them.
install(TARGETS morlex quentar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32)
  return()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/man/morlex.1 ${PROJECT_SOURCE_DIR}/man/quentar.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morlex-quentar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "ZEMRA capture-log and reply converters for PC-VAN readers")
set(CPACK_PACKAGE_DESCRIPTION
    "morlex turns the capture log of a ZEMRA bulletin-board session into PC-VAN log items; \
quentar turns a reply written in a PC-VAN reader into the ZEMRA command script that posts it.")
set(CPACK_PACKAGE_CONTACT "morlex and quentar developers <morlex-quentar@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()
include(CPack)
