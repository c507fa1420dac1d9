# Where cmake --install puts the programs, their manual pages and the package's documents, and
# the Debian package of all of them that cpack builds.
if(WIN32)
  # The Windows programs go in one folder with their documents as text files with CR LF line
  # ends (the manual pages formatted by mandoc), and cpack -G ZIP makes the archive a Windows
  # user unpacks: morlex-quentar-VERSION-win64.zip or -win32.zip, its files in a folder of that
  # name.
  install(TARGETS morlex quentar RUNTIME DESTINATION .)
  find_program(MANDOC mandoc REQUIRED)
  set(windows_texts)
  foreach(source README.md LICENSE man/morlex.1 man/quentar.1)
    get_filename_component(name ${source} NAME_WE)
    set(output ${PROJECT_BINARY_DIR}/windows_texts/${name}.txt)
    set(manual OFF)
    if(source MATCHES "^man/")
      set(manual ON)
    endif()
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/${source} -DOUT=${output}
              -DMANUAL=${manual} -DMANDOC=${MANDOC}
              -P ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/cmake/windows_text.cmake
      VERBATIM)
    list(APPEND windows_texts ${output})
  endforeach()
  add_custom_target(windows_texts ALL DEPENDS ${windows_texts})
  install(FILES ${windows_texts} DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME morlex-quentar)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_PACKAGE_FILE_NAME morlex-quentar-${PROJECT_VERSION}-win64)
  else()
    set(CPACK_PACKAGE_FILE_NAME morlex-quentar-${PROJECT_VERSION}-win32)
  endif()
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

install(TARGETS morlex quentar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages and the changelog go in compressed with gzip -9n: no name or time stamp in
# the file, so the same sources give the same bytes.
set(package_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/morlex-quentar)
set(compressed)
foreach(source man/morlex.1 man/quentar.1 cmake/package/changelog)
  get_filename_component(name ${source} NAME)
  set(output ${PROJECT_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/compressed
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/${source} ${output}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND compressed ${output})
endforeach()
add_custom_target(compressed_documents ALL DEPENDS ${compressed})

install(FILES ${PROJECT_BINARY_DIR}/compressed/morlex.1.gz
              ${PROJECT_BINARY_DIR}/compressed/quentar.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/copyright
              ${PROJECT_BINARY_DIR}/compressed/changelog.gz
        DESTINATION ${package_docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morlex-quentar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "ZEMRA capture-log and reply converters for PC-VAN readers")
# Lines of at most 80 columns, each kept as it is.
set(CPACK_PACKAGE_DESCRIPTION
    "morlex turns the capture log of a ZEMRA bulletin-board session into PC-VAN
log items; quentar turns a reply written in a PC-VAN reader into the ZEMRA
command script that posts it.")
# The project itself, at an address that is sure to reach no one else.
set(CPACK_PACKAGE_CONTACT "morlex-quentar developers <maintainers@morlex-quentar.invalid>")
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
