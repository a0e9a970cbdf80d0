# The save and load timer of the analysis file; bench/run drives it.
add_executable(saved_analysis_bench ${CMAKE_CURRENT_SOURCE_DIR}/saved_analysis_bench.cpp)
target_link_libraries(saved_analysis_bench PRIVATE korvalin_core)
