# s390x (64-bit, big-endian) with Debian's cross compiler. The target's libraries come from a
# folder of unpacked Debian packages named by TQOAUTH_CROSS_ROOT (see scripts/cross-arm), since
# Debian's s390x packages may lag the host's and then cannot be installed beside them; ctest
# runs the tests under qemu-user with those libraries.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE s390x-linux-gnu)
set(TQOAUTH_CROSS_ROOT $ENV{TQOAUTH_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH ${TQOAUTH_CROSS_ROOT} /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_CXX_FLAGS_INIT "-isystem ${TQOAUTH_CROSS_ROOT}/usr/include/s390x-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,-rpath-link,${TQOAUTH_CROSS_ROOT}/usr/lib/s390x-linux-gnu")
set(CMAKE_SHARED_LINKER_FLAGS_INIT
    "-Wl,-rpath-link,${TQOAUTH_CROSS_ROOT}/usr/lib/s390x-linux-gnu")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x -L /usr/s390x-linux-gnu
    -E LD_LIBRARY_PATH=${TQOAUTH_CROSS_ROOT}/usr/lib/s390x-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} ${TQOAUTH_CROSS_ROOT}/usr/lib/s390x-linux-gnu/pkgconfig)
