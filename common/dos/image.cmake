# cmake -DELF=... -DEXE=... -DOBJCOPY=... -DNM=... -P common/dos/image.cmake
# Lays the linked program out as a DOS .EXE (the linker script put the MZ header first) and
# reports its size: the code segment, and the data segment that DOS gives the program when it
# loads it (the data loaded with the code, then .bss, the stack and the near free store that
# the program starts with, which grows as a run needs it).
execute_process(COMMAND ${OBJCOPY} -O binary ${ELF} ${EXE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "objcopy failed for ${ELF}")
endif()
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols)
foreach(symbol __code_bytes __data_bytes __bss_start __bss_end __stack_top __heap_start __heap_end
               __data_segment_bytes)
  string(REGEX MATCH "([0-9a-f]+) [A-Za-z] ${symbol}\n" found "${symbols}")
  math(EXPR ${symbol} "0x${CMAKE_MATCH_1}" OUTPUT_FORMAT DECIMAL)
endforeach()
file(SIZE ${EXE} image)
math(EXPR bss "${__bss_end} - ${__bss_start}")
math(EXPR stack "${__stack_top} - ${__bss_end}")
math(EXPR heap "${__heap_end} - ${__heap_start}")
get_filename_component(name ${EXE} NAME)
message(STATUS "${name}: ${image} bytes; code ${__code_bytes} of 65536; data segment "
               "${__data_segment_bytes} at the start: data ${__data_bytes}, bss ${bss}, "
               "stack ${stack}, near free store ${heap}")
