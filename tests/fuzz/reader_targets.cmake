# Targets of the model, probe and script readers.
set(_corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
qv_add_fuzz_target(surface_models SOURCES fuzz_surface_models.cpp
                   LIBS qv_surfaces_types qv_fuzz_files_support CORPUS ${_corpus}/surface_models)
qv_add_fuzz_target(shape_models SOURCES fuzz_shape_models.cpp
                   LIBS qv_surfaces qv_fuzz_files_support CORPUS ${_corpus}/shape_models)
qv_add_fuzz_target(probe_files SOURCES fuzz_probe_files.cpp
                   LIBS qv_strain qv_fuzz_files_support CORPUS ${_corpus}/probe_files)
qv_add_fuzz_target(script_files SOURCES fuzz_script_files.cpp
                   LIBS qv_script_core qv_fuzz_files_support CORPUS ${_corpus}/script_files)
