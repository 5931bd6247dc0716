# `cmake --graphviz` draws the product's libraries: tests, benchmarks, fuzzers and their helpers
# and the outside libraries stay out of the picture.
set(GRAPHVIZ_GRAPH_NAME "Quorvane")
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "^test_" "^bench_" "_replay$" "^qv_fuzz_" "_test_" "_kit$" "_support$" "_fixture$"
    "^qv_stand_in_parts$" "^qv_running_program$")
