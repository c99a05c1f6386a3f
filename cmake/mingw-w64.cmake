# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads,
# for std::thread). Dependencies come from the prefix scripts/windows-deps.sh
# fills; pass it as KARTAVEL_WIN_DEPS (the script's default when unset).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

if(NOT KARTAVEL_WIN_DEPS)
  if(DEFINED ENV{KARTAVEL_WIN_DEPS})
    set(KARTAVEL_WIN_DEPS $ENV{KARTAVEL_WIN_DEPS})
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(KARTAVEL_WIN_DEPS $ENV{XDG_CACHE_HOME}/kartavel-win-deps)
  else()
    set(KARTAVEL_WIN_DEPS $ENV{HOME}/.cache/kartavel-win-deps)
  endif()
endif()
set(KARTAVEL_WIN_DEPS ${KARTAVEL_WIN_DEPS} CACHE PATH "Prefix holding the Windows dependencies")
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KARTAVEL_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${KARTAVEL_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the Windows prefix only, never for the build machine.
set(ENV{PKG_CONFIG_LIBDIR} ${KARTAVEL_WIN_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(ENV{PKG_CONFIG_PATH} "")

# The compiler's own runtime goes into each program, so only the
# dependencies' DLLs travel beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
