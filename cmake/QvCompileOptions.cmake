# Warnings and sanitizers shared by every target of the project.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# A test's own code is set-up and assertions: -O1 compiles it about a quarter faster than -O2,
# and the code under test keeps its optimisation in its libraries.
set(QV_TEST_COMPILE_OPTIONS $<$<CONFIG:RelWithDebInfo,Release>:-O1>)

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

include(CheckLinkerFlag)
# clang builds (the sanitizer and fuzz builds of the tests) link with lld where it is installed:
# about a third of the default linker's time for each of the few hundred test programs.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  check_linker_flag(CXX "-fuse-ld=lld" QV_LINKER_LLD)
  if(QV_LINKER_LLD)
    add_link_options(-fuse-ld=lld)
    set(CMAKE_REQUIRED_FLAGS -fuse-ld=lld)
  endif()
endif()

# Packed relative relocations make the position-independent test programs about a third smaller,
# most of all in the sanitizer builds, whose instrumented globals each need one. A linker that
# only warns of the flag (lld before 15) does not pack.
string(APPEND CMAKE_REQUIRED_FLAGS " -Wl,--fatal-warnings")
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" QV_LINKER_PACKS_RELOCATIONS)
if(QV_LINKER_PACKS_RELOCATIONS)
  add_link_options(-Wl,-z,pack-relative-relocs)
endif()
unset(CMAKE_REQUIRED_FLAGS)
