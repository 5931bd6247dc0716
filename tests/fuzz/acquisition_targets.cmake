# Fuzz targets of the image sources: serial records, pixel converters, Terason preset names.
# Their corpora are small generated seeds plus every input that once failed.
set(_corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
qv_add_fuzz_target(serial_records SOURCES fuzz_serial_records.cpp
                   LIBS qv_serial qv_serial_test_kit CORPUS ${_corpus}/serial_records)
qv_add_fuzz_target(pixel_converters SOURCES fuzz_pixel_converters.cpp
                   LIBS qv_acquisition CORPUS ${_corpus}/pixel_converters)
qv_add_fuzz_target(terason_preset_names SOURCES fuzz_terason_preset_names.cpp
                   LIBS qv_acquisition CORPUS ${_corpus}/terason_preset_names)
