# whisper.cpp (with ggml) is fetched by scripts/bootstrap into third_party/.
set(REZUROR_WHISPER_DIR "${CMAKE_SOURCE_DIR}/third_party/whisper.cpp")
if(NOT EXISTS "${REZUROR_WHISPER_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "third_party/whisper.cpp is missing: run scripts/bootstrap first")
endif()

set(WHISPER_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(WHISPER_BUILD_SERVER OFF CACHE BOOL "" FORCE)
set(WHISPER_ALL_WARNINGS OFF CACHE BOOL "" FORCE)
set(WHISPER_CURL OFF CACHE BOOL "" FORCE)
set(WHISPER_SDL2 OFF CACHE BOOL "" FORCE)
set(GGML_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(GGML_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)

# ggml compiles for the host CPU (-march=native). The compiler cache cannot see that,
# so the CPU's feature flags go on the command line: a cached object built for another
# processor is never reused here.
set(_rezuror_cpu_key "generic")
if(EXISTS "/proc/cpuinfo")
    file(STRINGS "/proc/cpuinfo" _rezuror_cpu_flags REGEX "^flags" LIMIT_COUNT 1)
    string(MD5 _rezuror_cpu_key "${_rezuror_cpu_flags}")
endif()
set(_rezuror_saved_c_flags "${CMAKE_C_FLAGS}")
set(_rezuror_saved_cxx_flags "${CMAKE_CXX_FLAGS}")
string(APPEND CMAKE_C_FLAGS " -DREZUROR_HOST_CPU=${_rezuror_cpu_key}")
string(APPEND CMAKE_CXX_FLAGS " -DREZUROR_HOST_CPU=${_rezuror_cpu_key}")
# ggml stamps its version string with the commit of the git checkout it finds, which is ours:
# every commit of this repository changed the command line of its units and missed the
# compiler cache. The version it reports comes from the unpacked release, not from our history.
find_program(REZUROR_TRUE_PROGRAM true REQUIRED)
set(GIT_EXE "${REZUROR_TRUE_PROGRAM}")
add_subdirectory("${REZUROR_WHISPER_DIR}" "${CMAKE_BINARY_DIR}/third_party/whisper.cpp" EXCLUDE_FROM_ALL SYSTEM)
set(CMAKE_C_FLAGS "${_rezuror_saved_c_flags}")
set(CMAKE_CXX_FLAGS "${_rezuror_saved_cxx_flags}")
