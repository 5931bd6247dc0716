# Precompiled headers for clang builds (the sanitizer builds of the tests). clang reads a
# precompiled header lazily, so a file pays only for the declarations it uses; at -O0 parsing the
# standard library, the toolkit and GoogleTest is most of a file's compile time. g++ maps the
# whole header at every compile and gains nothing, so g++ builds do without.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_qv_pch_default ON)
else()
  set(_qv_pch_default OFF)
endif()
option(QV_PRECOMPILE_HEADERS "Share precompiled standard, toolkit and GoogleTest headers" ${_qv_pch_default})

set(QV_PCH_CODE_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <limits> <map> <memory> <numbers> <optional> <random>
  <string> <thread> <utility> <vector>
  <wx/ffile.h> <wx/filefn.h> <wx/filename.h> <wx/log.h> <wx/string.h>)
set(QV_PCH_TEST_HEADERS ${QV_PCH_CODE_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)

if(QV_PRECOMPILE_HEADERS)
  # Every file of the build is compiled with the toolkit's definitions and flags (-pthread), so
  # that one header serves them all.
  add_compile_definitions(${wxWidgets_DEFINITIONS})
  separate_arguments(_qv_wx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
  add_compile_options(${_qv_wx_flags})
  # Without the header's time stamp in it, ccache can cache the files compiled with it.
  add_compile_options(-Xclang -fno-pch-timestamp)
  add_library(qv_pch_code OBJECT ${CMAKE_CURRENT_LIST_DIR}/precompiled_anchor.cpp)
  target_link_libraries(qv_pch_code PRIVATE qv::wxbase)
  target_precompile_headers(qv_pch_code PRIVATE ${QV_PCH_CODE_HEADERS})
  add_library(qv_pch_test OBJECT ${CMAKE_CURRENT_LIST_DIR}/precompiled_anchor.cpp)
  target_link_libraries(qv_pch_test PRIVATE qv::wxbase GTest::gtest GTest::gmock)
  target_compile_options(qv_pch_test PRIVATE ${QV_TEST_COMPILE_OPTIONS})
  target_precompile_headers(qv_pch_test PRIVATE ${QV_PCH_TEST_HEADERS})
endif()

# qv_use_precompiled_headers(<target> CODE|TEST)
function(qv_use_precompiled_headers target kind)
  if(QV_PRECOMPILE_HEADERS)
    string(TOLOWER ${kind} kind)
    target_precompile_headers(${target} REUSE_FROM qv_pch_${kind})
  endif()
endfunction()
