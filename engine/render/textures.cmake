# Textures, sprites, 2D drawing and fonts. Fonts are rasterised through the font port. The tests
# that build ZKT fixtures with the data writers or rasterise fonts live in tests/textures, so
# that they are built only together with the links they need.
target_link_libraries(engine_render PUBLIC port_font)
file(GLOB texture_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tests/textures/*Test.cpp)
foreach(f IN LISTS texture_tests)
  get_filename_component(stem ${f} NAME_WE)
  zk_add_test(render_${stem} LAYER render SOURCES ${f} LIBS engine_render tools_writers)
endforeach()
# The sprite renderer beside a plain OpenGL baseline drawing the same quads, in one run.
zk_add_benchmark(SOURCES ${CMAKE_CURRENT_LIST_DIR}/texbench/SpriteRendererBench.cpp
  LIBS engine_render PkgConfig::ZK_EPOXY PkgConfig::ZK_SDL2)
