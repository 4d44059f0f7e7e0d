# ZKT and ZKM readers. Their tests build fixtures with the data writers; the fuzz targets feed
# the readers from memory.
foreach(reader_test render_ZktReaderTest render_ZkmReaderTest)
  if(TARGET ${reader_test})
    target_link_libraries(${reader_test} PRIVATE tools_writers)
  endif()
endforeach()
zk_add_fuzzer(zkt_reader_fuzz LAYER render
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/ZktReaderFuzz.cpp LIBS engine_render RUNS 20000)
zk_add_fuzzer(zkm_reader_fuzz LAYER render
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/ZkmReaderFuzz.cpp LIBS engine_render RUNS 20000)
