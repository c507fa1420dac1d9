# The DOS package, build-dos/morlex-quentar-VERSION-dos.zip, made by every build of the dos
# preset: MORLEX.EXE and QUENTAR.EXE, the day's batch file DOSDAY.BAT and a sample QUENTAR.CFG
# from examples/, README.TXT (the README's section on MS-DOS in Japanese, from
# package/README-ja.txt), ENGLISH.TXT (that section itself, from README.md) and LICENSE.TXT.
# Every name is an 8.3 name and every text Shift-JIS with CR LF line ends, as DOS reads them
# (package/dos_text.cmake makes them with iconv); the files lie at the top of the zip, to be
# unpacked where the PC-VAN reader is. Info-ZIP's zip, where it is installed, writes each file's
# sizes before its bytes, as the unzip programs of DOS read them; else CMake writes the zip.
find_program(ICONV iconv REQUIRED)
find_program(ZIP zip)

set(package_dir ${PROJECT_BINARY_DIR}/package)
set(package_zip ${PROJECT_BINARY_DIR}/morlex-quentar-${PROJECT_VERSION}-dos.zip)
set(package_texts ${CMAKE_CURRENT_LIST_DIR}/package)
set(package_files MORLEX.EXE QUENTAR.EXE DOSDAY.BAT QUENTAR.CFG README.TXT ENGLISH.TXT
                  LICENSE.TXT)

add_custom_command(OUTPUT ${package_dir}/README.TXT
  COMMAND ${CMAKE_COMMAND} -DMODE=text -DIN=${package_texts}/README-ja.txt
          -DOUT=${package_dir}/README.TXT -DICONV=${ICONV} -P ${package_texts}/dos_text.cmake
  DEPENDS ${package_texts}/README-ja.txt ${package_texts}/dos_text.cmake
  VERBATIM)
add_custom_command(OUTPUT ${package_dir}/ENGLISH.TXT
  COMMAND ${CMAKE_COMMAND} -DMODE=section -DIN=${PROJECT_SOURCE_DIR}/README.md
          "-DSECTION=On MS-DOS" "-DTITLE=MORLEX.EXE and QUENTAR.EXE on MS-DOS"
          -DOUT=${package_dir}/ENGLISH.TXT -DICONV=${ICONV} -P ${package_texts}/dos_text.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${package_texts}/dos_text.cmake
  VERBATIM)
add_custom_command(OUTPUT ${package_dir}/LICENSE.TXT
  COMMAND ${CMAKE_COMMAND} -DMODE=text -DIN=${PROJECT_SOURCE_DIR}/LICENSE
          -DOUT=${package_dir}/LICENSE.TXT -DICONV=${ICONV} -P ${package_texts}/dos_text.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${package_texts}/dos_text.cmake
  VERBATIM)

if(ZIP)
  set(make_zip ${ZIP} -q -X -D ${package_zip} ${package_files})
else()
  set(make_zip ${CMAKE_COMMAND} -E tar cf ${package_zip} --format=zip ${package_files})
endif()
add_custom_command(OUTPUT ${package_zip}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/MORLEX.EXE
          ${PROJECT_BINARY_DIR}/QUENTAR.EXE ${PROJECT_SOURCE_DIR}/examples/DOSDAY.BAT
          ${PROJECT_SOURCE_DIR}/examples/QUENTAR.CFG ${package_dir}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${package_zip}
  COMMAND ${make_zip}
  WORKING_DIRECTORY ${package_dir}
  DEPENDS ${PROJECT_BINARY_DIR}/MORLEX.EXE ${PROJECT_BINARY_DIR}/QUENTAR.EXE
          ${PROJECT_SOURCE_DIR}/examples/DOSDAY.BAT ${PROJECT_SOURCE_DIR}/examples/QUENTAR.CFG
          ${package_dir}/README.TXT ${package_dir}/ENGLISH.TXT ${package_dir}/LICENSE.TXT
  VERBATIM)
add_custom_target(dos_package ALL DEPENDS ${package_zip})
add_dependencies(dos_package morlex quentar)
