# Builds MORLEX.EXE and QUENTAR.EXE for MS-DOS (3.3 or later, on a 386 or later) with Debian's
# g++ (g++-multilib) and binutils:
#   cmake --preset dos && cmake --build --preset dos
# g++ -m16 makes 16-bit real-mode code (32-bit instructions with size prefixes, hence the 386).
# There is no C or C++ library for it: the programs are freestanding, with the start-up code
# and the few library functions they call in common/dos/, and common/dos/exe.ld lays out a
# small-model .EXE (a code segment and a data segment of up to 64 KiB each).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(COMMON_SYSTEM dos)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The byte scanner's 16-byte vectors are passed between inline functions only, so the ABI
# warning about them (-Wpsabi) says nothing here.
set(CMAKE_CXX_FLAGS_INIT
  "-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-stack-protector \
-fno-asynchronous-unwind-tables -fno-threadsafe-statics -ffunction-sections -fdata-sections -Wno-psabi \
-flto")
# The preset builds MinSizeRel (-Os): the code segment holds 64 KiB.
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-nostdlib -static -Wl,--gc-sections -Wl,--build-id=none \
-Wl,-T,${CMAKE_CURRENT_LIST_DIR}/../common/dos/exe.ld -flto")
# Link-time optimization inlines across files and drops what no program calls, which leaves
# the code segment room to spare. The libraries' archives keep its objects through gcc-ar.
set(CMAKE_AR gcc-ar)
set(CMAKE_RANLIB gcc-ranlib)
