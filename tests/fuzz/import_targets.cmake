# Targets of the DICOM import: the tag walker with its pixel decoders.
qv_add_fuzz_target(dicom_reader
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dicom_reader_target.cpp
  LIBS qv_import
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/dicom_reader)
# The block-volume, MetaImage, NRRD, NIfTI and Analyze readers.
qv_add_fuzz_target(volume_readers
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/volume_readers_target.cpp
  LIBS qv_import qv_fuzz_files_support
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/volume_readers)
# The grey TIFF reader of plain images.
qv_add_fuzz_target(grey_tiff
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/grey_tiff_target.cpp
  LIBS qv_import qv_fuzz_files_support
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/grey_tiff)
# Each image codec on a stream of its own, at the stream's own size.
foreach(_codec rle_stream lossless_jpeg_stream baseline_jpeg_stream jpeg2000_stream jpeg_ls_stream)
  qv_add_fuzz_target(${_codec}
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_${_codec}.cpp
    LIBS qv_import
    CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${_codec})
endforeach()
# The whole File > Open load of DICOM, NRRD and MetaImage data.
qv_add_fuzz_target(file_load
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_file_load.cpp
  LIBS qv_import qv_fuzz_files_support
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/file_load)
