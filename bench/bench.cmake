# The project generator and the bare-analysis timer; bench/run drives them.
add_executable(generate_project ${CMAKE_CURRENT_SOURCE_DIR}/generate_project.cpp)
add_executable(analyse_bench ${CMAKE_CURRENT_SOURCE_DIR}/analyse_bench.cpp)
target_link_libraries(analyse_bench PRIVATE korvalin_core)
# The tokenizer yardstick (no Korvalin code): read, split, hash every word.
add_executable(tokenize_bench ${CMAKE_CURRENT_SOURCE_DIR}/tokenize_bench.cpp)
