# qv_add_library(<name> SOURCES <files...> [PUBLIC_LIBS <targets...>] [PRIVATE_LIBS <targets...>])
#   A static library of a folder (a folder may hold several, one per layer). Headers are included
#   from the project root, as "resources/qv_resource.h", so names never clash between folders.
function(qv_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
  qv_use_precompiled_headers(${name} CODE)
endfunction()

# qv_add_programs_of(<folder> <group>): the executables defined in <folder> join the target <group>.
function(qv_add_programs_of folder group)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      add_dependencies(${group} ${target})
    endif()
  endforeach()
endfunction()
