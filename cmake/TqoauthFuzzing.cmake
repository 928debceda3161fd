# Instruments every target of the build for libFuzzer: coverage feedback reaches into the library
# only when the library itself is compiled with -fsanitize=fuzzer-no-link. Address and
# undefined-behaviour sanitizers are added unless the caller's flags already choose sanitizers
# (as OSS-Fuzz does through CXXFLAGS); the fuzz targets then link libFuzzer itself.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TQOAUTH_BUILD_FUZZERS needs clang (for example CXX=clang++); "
                      "${CMAKE_CXX_COMPILER_ID} has no libFuzzer")
endif()

if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=fuzzer-no-link")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
string(REPLACE "-fsanitize=fuzzer-no-link" "" TQOAUTH_CALLER_SANITIZERS "${CMAKE_CXX_FLAGS}")
if(NOT TQOAUTH_CALLER_SANITIZERS MATCHES "-fsanitize=")
  set(TQOAUTH_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${TQOAUTH_FUZZ_SANITIZERS} -fno-omit-frame-pointer)
  add_link_options(${TQOAUTH_FUZZ_SANITIZERS})
endif()
