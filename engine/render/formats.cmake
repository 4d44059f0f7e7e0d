# ZKT and ZKM readers. Their tests build fixtures with the data writers (the layer's tests link
# them); the fuzz targets feed the readers from memory.
zk_add_fuzzer(zkt_reader_fuzz LAYER render
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/ZktReaderFuzz.cpp LIBS engine_render RUNS 20000)
zk_add_fuzzer(zkm_reader_fuzz LAYER render
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/ZkmReaderFuzz.cpp LIBS engine_render RUNS 20000)
