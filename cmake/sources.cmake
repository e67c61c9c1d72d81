# The library's source lists, in one place for the main build (CMakeLists.txt)
# and the fuzz build (tests/fuzz/CMakeLists.txt), which compiles the same
# sources with the fuzzer's instrumentation.
get_filename_component(SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# One file per service on each side, the same names in platform/unix and
# platform/windows: PLATFORM_SOURCES_unix, PLATFORM_SOURCES_windows.
set(PLATFORM_SERVICES calls files process programs registry search)
foreach(side unix windows)
  list(TRANSFORM PLATFORM_SERVICES PREPEND ${SOURCE_ROOT}/platform/${side}/
       OUTPUT_VARIABLE PLATFORM_SOURCES_${side})
  list(TRANSFORM PLATFORM_SOURCES_${side} APPEND .cpp)
endforeach()
# The texts of the wide-character calls, which only Windows makes.
list(APPEND PLATFORM_SOURCES_windows ${SOURCE_ROOT}/platform/windows/widetext.cpp)
# The REGEDIT4 store of the Linux registry, which Windows keeps itself.
list(APPEND PLATFORM_SOURCES_unix ${SOURCE_ROOT}/platform/unix/regstore.cpp)
# What both sides share, over their own calls.
set(PLATFORM_SHARED_SOURCES ${SOURCE_ROOT}/platform/shared.cpp)

file(GLOB COMMON_SOURCES CONFIGURE_DEPENDS ${SOURCE_ROOT}/common/*.cpp)

# Tarnex's modules, every one but main.cpp, which starts the program: its
# library (tarnex_lib), which the unit tests link too.
file(GLOB TARNEX_LIB_SOURCES CONFIGURE_DEPENDS ${SOURCE_ROOT}/tarnex/*.cpp)
list(FILTER TARNEX_LIB_SOURCES EXCLUDE REGEX "/main\\.cpp$")
