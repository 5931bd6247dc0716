# Warnings and sanitizers shared by every target of the project.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(QV_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QV_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QV_SANITIZE must be empty, 'address' or 'thread', not '${QV_SANITIZE}'")
endif()

# Line tables, compressed, are all that test failures and sanitizer reports need, and keep a full
# build (program, tests, benchmarks, sanitizer builds) small enough for a CI machine's disk;
# QV_FULL_DEBUG_INFO gives a debugger its variables and types.
option(QV_FULL_DEBUG_INFO "Full debug information instead of compressed line tables" OFF)
if(NOT QV_FULL_DEBUG_INFO)
  add_compile_options("$<$<CONFIG:Debug,RelWithDebInfo>:-g1;-gz>")
  add_link_options("$<$<CONFIG:Debug,RelWithDebInfo>:-gz>")
endif()

# Packed relative relocations make the position-independent test programs about a third smaller,
# most of all in the sanitizer builds, whose instrumented globals each need one.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" QV_LINKER_PACKS_RELOCATIONS)
if(QV_LINKER_PACKS_RELOCATIONS)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()
