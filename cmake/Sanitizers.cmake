# Reliability builds, both with clang:
#   DEVODIV_SANITIZE  every target with AddressSanitizer and UndefinedBehaviorSanitizer, so
#                     the unit and end-to-end tests run against instrumented programs;
#   DEVODIV_FUZZ      the same, plus libFuzzer's coverage, and the fuzz targets in fuzz/.
# Any report is fatal: a run that found something never passes as a success.
option(DEVODIV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (clang)" OFF)
option(DEVODIV_FUZZ "Build the libFuzzer targets of fuzz/ (clang)" OFF)

if(NOT DEVODIV_SANITIZE AND NOT DEVODIV_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "DEVODIV_SANITIZE and DEVODIV_FUZZ need clang: "
                      "configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

set(devodiv_sanitizers address,undefined)
if(DEVODIV_FUZZ)
  # Coverage feedback in our code; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
add_compile_options(-fsanitize=${devodiv_sanitizers} -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=${devodiv_sanitizers})

if(DEVODIV_FUZZ)
  # Linked by name, so the fuzz targets may come before the libraries they use.
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/../fuzz ${CMAKE_BINARY_DIR}/fuzz)
endif()
