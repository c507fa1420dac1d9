# cmake -DELF=... -DEXE=... -DOBJCOPY=... -DNM=... -P common/dos/image.cmake
# Lays the linked program out as a DOS .EXE (the linker script put the MZ header first) and
# reports its size: the code segment, the data loaded with it, and the .bss, near free store
# and stack that DOS adds when it loads the program.
execute_process(COMMAND ${OBJCOPY} -O binary ${ELF} ${EXE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objcopy failed for ${ELF}")
endif()
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
foreach(symbol __code_bytes __data_bytes __bss_start __heap_start __heap_end)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${symbol}\n" found "${symbols}")
  math(EXPR ${symbol} "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
endforeach()
file(SIZE ${EXE} image)
math(EXPR bss "${__heap_start} - ${__bss_start}")
math(EXPR heap "${__heap_end} - ${__heap_start}")
get_filename_component(name ${EXE} NAME)
message(STATUS "${name}: ${image} bytes; code ${__code_bytes} of 65536, data ${__data_bytes}, "
               "bss ${bss}, near free store ${heap}")
