# The core: the filter with its wings, general routines (kobaltsammlung) and
# the sample list. One static library that links no Qt; the window and the
# command line are built on it.
add_library(listenkamm_core STATIC)
target_include_directories(listenkamm_core PUBLIC ${PROJECT_SOURCE_DIR}
                           ${PROJECT_BINARY_DIR}/generated)
find_package(Threads REQUIRED)
target_link_libraries(listenkamm_core PUBLIC PkgConfig::XXHASH PkgConfig::ICUUC Threads::Threads
                      PRIVATE listenkamm_warnings)

add_subdirectory(kobaltsammlung)
add_subdirectory(filter)
add_subdirectory(sample)
