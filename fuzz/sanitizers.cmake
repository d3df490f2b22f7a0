# AddressSanitizer and UndefinedBehaviorSanitizer for every target of the
# build folder (included by the top-level CMakeLists.txt before any target).
# Any report stops the program, so a test or a fuzz run cannot pass over one.
# With TNVX_FUZZ the code is also instrumented for libFuzzer's coverage; the
# tests of such a folder still link without libFuzzer and run as usual, so one
# instrumented build serves both the sanitizer tests and the fuzz targets.
set(TNVX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
if(TNVX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TNVX_FUZZ needs clang and its libFuzzer: "
                        "configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  list(APPEND TNVX_SANITIZER_FLAGS -fsanitize=fuzzer-no-link)
endif()
add_compile_options(${TNVX_SANITIZER_FLAGS})
add_link_options(-fsanitize=address,undefined)
