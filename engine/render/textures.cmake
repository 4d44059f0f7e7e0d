# Textures, sprites, 2D drawing and fonts. Fonts are rasterised through the font port. The tests
# that build ZKT fixtures with the data writers or rasterise fonts live in tests/textures; they
# join the layer's test executable, which links the writers.
target_link_libraries(engine_render PUBLIC port_font)
file(GLOB texture_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tests/textures/*Test.cpp)
if(texture_tests AND TARGET render_tests)
  target_sources(render_tests PRIVATE ${texture_tests})
endif()
# The sprite renderer beside a plain OpenGL baseline drawing the same quads, in one run.
zk_add_benchmark(SOURCES ${CMAKE_CURRENT_LIST_DIR}/texbench/SpriteRendererBench.cpp
  LIBS engine_render PkgConfig::ZK_EPOXY PkgConfig::ZK_SDL2)
