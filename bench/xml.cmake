# Our XML reader against pugixml on one generated scene-like document. pugixml serves the
# benchmark only; without it the benchmark is skipped.
find_package(pugixml QUIET)
if(pugixml_FOUND)
  add_executable(bench_xml xml.cpp)
  target_link_libraries(bench_xml PRIVATE curio_engine_core pugixml::pugixml benchmark::benchmark)
endif()
