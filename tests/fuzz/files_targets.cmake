# Fuzz targets of the data files, templates, line codecs, resource lines and settings file.
add_library(qv_fuzz_files_support STATIC fuzz_session.cpp)
target_link_libraries(qv_fuzz_files_support PUBLIC qv_files qv::wxbase)

set(_corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
foreach(_target data_file image_file template_file line_codecs resource_lines settings_file)
  qv_add_fuzz_target(${_target} SOURCES fuzz_${_target}.cpp LIBS qv_fuzz_files_support
                     CORPUS ${_corpus}/${_target})
endforeach()

# Writes the seed corpora from the program's own writers; run by hand when the file
# formats change (qv_fuzz_seed_writer <tests/fuzz/corpus>), its output is committed.
add_executable(qv_fuzz_seed_writer seed_writer.cpp)
target_link_libraries(qv_fuzz_seed_writer PRIVATE qv_fuzz_files_support qv_tools qv_positions)
