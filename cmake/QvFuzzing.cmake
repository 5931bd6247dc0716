# Fuzz targets for the readers and parsers.
#
# qv_add_fuzz_target(<name> SOURCES <files...> LIBS <targets...> CORPUS <dir>)
#   SOURCES define LLVMFuzzerTestOneInput. Every build makes fuzz_<name>_replay, which feeds
#   each file of CORPUS through that entry point; it runs as the unit test fuzz_replay.<name>
#   (also under the address-sanitizer build). With QV_FUZZ=ON (clang only) fuzz_<name> is a
#   libFuzzer binary too; tools/fuzz-quorvane builds those and runs each for a while.
option(QV_FUZZ "Build libFuzzer binaries of the fuzz targets (needs clang)" OFF)

if(QV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QV_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(qv_add_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(fuzz_${name}_replay ${F_SOURCES})
  target_link_libraries(fuzz_${name}_replay PRIVATE ${F_LIBS} qv_fuzz_replay_main)
  add_test(NAME fuzz_replay.${name} COMMAND fuzz_${name}_replay ${F_CORPUS})
  set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS unit TIMEOUT 300 ${QV_TAKES_A_CORE})
  qv_add_to_group(qv_unit_tests fuzz_${name}_replay)
  if(QV_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()
