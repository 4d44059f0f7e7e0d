# Device meshes and the mesh factory. The factory's test writes ZKM fixtures with the data
# writers, so it is registered here with them rather than by the test glob; the fuzz target
# builds device meshes from whatever the ZKM reader accepts.
zk_add_test(render_MeshFactoryTest LAYER render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/meshes/MeshFactoryTest.cpp LIBS engine_render tools_writers)
zk_add_fuzzer(zkm_mesh_fuzz LAYER render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz/ZkmMeshFuzz.cpp LIBS engine_render RUNS 20000)
