find_program(REZUROR_CCACHE ccache)
if(REZUROR_CCACHE)
    # Paths under the checkout are hashed relative to it, and not the folder a compiler runs
    # in: the sanitizer tree then finds in the cache what the plain tree compiled with the same
    # flags (third-party code, and our libraries that keep the plain flags there), wherever the
    # checkout is.
    set(_launcher "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=true
        "${REZUROR_CCACHE}")
    set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()
