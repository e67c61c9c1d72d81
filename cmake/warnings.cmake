# The compiler's warnings, for the main build (CMakeLists.txt) and the fuzz
# build (tests/fuzz/CMakeLists.txt). -Wall -Wextra for every build;
# WARNINGS_AS_ERRORS, which the project's scripts turn on, adds the stricter
# ones (shadowed names, narrowing conversions, C casts) and makes them all
# errors. It is off for a user's build, whatever the compiler and build
# type: a new compiler's warning must not stop it.
option(WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)

add_compile_options(-Wall -Wextra)
if(WARNINGS_AS_ERRORS)
  # Clang's -Wconversion takes in -Wsign-conversion too, which GCC's does
  # not for C++: both builds are held to the same set.
  add_compile_options(-Wshadow -Wconversion -Wold-style-cast -Werror)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_compile_options(-Wno-sign-conversion)
  endif()
endif()
