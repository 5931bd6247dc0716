# Targets of the trackers' replies: Polaris start-up and tracking (with its .rom tool files),
# the Polhemus and Ascension position replies, and the Optitrack locations.
set(_corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
qv_add_fuzz_target(polaris_startup SOURCES fuzz_polaris_startup.cpp
                   LIBS qv_positions CORPUS ${_corpus}/polaris_startup)
qv_add_fuzz_target(polaris_replies SOURCES fuzz_polaris_replies.cpp
                   LIBS qv_positions CORPUS ${_corpus}/polaris_replies)
qv_add_fuzz_target(magnetic_replies SOURCES fuzz_magnetic_replies.cpp
                   LIBS qv_positions qv_platform CORPUS ${_corpus}/magnetic_replies)
qv_add_fuzz_target(optitrack_locations SOURCES fuzz_optitrack_locations.cpp
                   LIBS qv_positions CORPUS ${_corpus}/optitrack_locations)
