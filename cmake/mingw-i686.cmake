# mingw-w64 cross build for 32-bit Windows, the shipped target.
set(MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
