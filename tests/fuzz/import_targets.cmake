# Targets of the DICOM import: the tag walker with its pixel decoders.
qv_add_fuzz_target(dicom_reader
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dicom_reader_target.cpp
  LIBS qv_import
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/dicom_reader)
