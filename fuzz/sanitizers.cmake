# AddressSanitizer and UndefinedBehaviorSanitizer for every target of the
# build folder (included by the top-level CMakeLists.txt before any target).
# Any report stops the program, so a test or a fuzz run cannot pass over one.
# With TNVX_FUZZ the program's libraries are also instrumented for
# libFuzzer's coverage (fuzz/CMakeLists.txt); the tests of such a folder link
# without libFuzzer and run as usual, so one build serves both the sanitizer
# tests and the fuzz targets.
if(TNVX_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TNVX_FUZZ needs clang and its libFuzzer: "
                      "configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
