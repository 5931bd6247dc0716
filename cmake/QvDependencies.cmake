# Imported targets for the Debian packages the program builds on.
#   qv::wxbase  wxWidgets base only (strings, files, config, log): no display needed
#   qv::wxgui   wxWidgets core + GL canvas + base, with OpenGL and GLU

function(qv_wx_target name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${name} INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(${name} INTERFACE ${wxWidgets_DEFINITIONS})
  separate_arguments(_wx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
  target_compile_options(${name} INTERFACE ${_wx_flags})
  target_link_libraries(${name} INTERFACE ${wxWidgets_LIBRARIES})
endfunction()

# find_package(wxWidgets) overwrites its variables on each call: make each target right after.
find_package(wxWidgets REQUIRED COMPONENTS base)
qv_wx_target(qv_wxbase)
find_package(wxWidgets REQUIRED COMPONENTS gl core base)
qv_wx_target(qv_wxgui)
add_library(qv::wxbase ALIAS qv_wxbase)
add_library(qv::wxgui ALIAS qv_wxgui)

find_package(OpenGL REQUIRED COMPONENTS OpenGL)
target_link_libraries(qv_wxgui INTERFACE OpenGL::GL OpenGL::GLU)

find_package(Threads REQUIRED)

find_path(CMINPACK_INCLUDE_DIR cminpack.h PATH_SUFFIXES cminpack-1 REQUIRED)
find_library(CMINPACK_LIBRARY NAMES cminpack REQUIRED)
add_library(qv_cminpack INTERFACE IMPORTED GLOBAL)
target_include_directories(qv_cminpack INTERFACE ${CMINPACK_INCLUDE_DIR})
target_link_libraries(qv_cminpack INTERFACE ${CMINPACK_LIBRARY})
add_library(qv::cminpack ALIAS qv_cminpack)

find_package(PkgConfig REQUIRED)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
find_package(TIFF REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)

find_package(GTest REQUIRED)
# Test-only: an independent reader of the VRML files the surfaces write.
find_package(Coin CONFIG REQUIRED)
if(QV_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
