# The DOS images: a program's ELF file, linked by common/dos/exe.ld, becomes
# build-dos/MORLEX.EXE or build-dos/QUENTAR.EXE, and the build says how large it is.
function(dos_image program)
  string(TOUPPER ${program} name)
  target_link_libraries(${program} PRIVATE dos_runtime)
  set_target_properties(${program} PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/common/dos/exe.ld)
  add_custom_command(TARGET ${program} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DELF=$<TARGET_FILE:${program}> -DEXE=${PROJECT_BINARY_DIR}/${name}.EXE
            -DOBJCOPY=${CMAKE_OBJCOPY} -DNM=${CMAKE_NM} -P ${PROJECT_SOURCE_DIR}/cmake/dos_image.cmake
    BYPRODUCTS ${PROJECT_BINARY_DIR}/${name}.EXE
    VERBATIM)
endfunction()
