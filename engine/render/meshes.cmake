# Device meshes and the mesh factory. The factory's test writes ZKM fixtures with the data
# writers (the layer's tests link them); the fuzz target builds device meshes from whatever the
# ZKM reader accepts.
if(TARGET render_tests)
  target_sources(render_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/meshes/MeshFactoryTest.cpp)
endif()
zk_add_fuzzer(zkm_mesh_fuzz LAYER render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/ZkmMeshFuzz.cpp LIBS engine_render RUNS 20000)
