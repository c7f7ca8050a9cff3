# Build-time settings. Nothing secret is compiled in: every key, token or address
# below is empty unless the person building sets it.
option(REZUROR_DEVELOPMENT_BUILD
    "Development build: unlocks development-only behaviour (sign-in bypass, fallback keys, feed override)" OFF)
option(REZUROR_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
option(REZUROR_SANITIZE_ADDRESS "Build with AddressSanitizer and UBSan" OFF)

set(REZUROR_BUNDLE_IDENTIFIER "com.rezuror.app" CACHE STRING
    "Application identifier; development builds append .dev")
# The identifier this build runs under: its desktop entry, icon and AppStream data are named
# by it, and the program gives it to the desktop as its own.
if(REZUROR_DEVELOPMENT_BUILD)
    set(REZUROR_APPLICATION_ID "${REZUROR_BUNDLE_IDENTIFIER}.dev")
else()
    set(REZUROR_APPLICATION_ID "${REZUROR_BUNDLE_IDENTIFIER}")
endif()
set(REZUROR_API_BASE_URL "" CACHE STRING "Hosted backend base URL (empty: use the environment)")
set(REZUROR_SUPABASE_URL "" CACHE STRING "Hosted backend project URL, https (empty: no sign-in backend)")
set(REZUROR_SUPABASE_PUBLISHABLE_KEY "" CACHE STRING "Hosted backend publishable key (empty: use the environment)")
set(REZUROR_ANALYTICS_PROJECT_KEY "" CACHE STRING "Product analytics project key (empty: analytics disabled)")
set(REZUROR_ANALYTICS_HOST "" CACHE STRING "Product analytics ingestion host")
set(REZUROR_UPDATE_FEED_URL "" CACHE STRING "Software update feed (appcast) URL")
set(REZUROR_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 Ed25519 public key that signs update archives")
set(REZUROR_TRANSLATION_DEVELOPMENT_KEY "" CACHE STRING "Development builds only: fallback translation key")

if(REZUROR_SANITIZE_THREAD)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
# AddressSanitizer and UBSan instrument our own code only (the top-level CMakeLists adds these
# options after the third-party code): whisper.cpp and ggml keep the plain tree's flags, so the
# sanitizer tree takes their objects from the compiler cache the plain build filled instead of
# compiling them a second time (whisper.cpp's largest unit alone took longer instrumented than
# the plain tree's whole engine), and ggml's own code is not what that pass looks at. Our code
# is compiled there without optimisation or debug information: the sanitizers check every
# access at -O0 as they do at -O1, a unit compiles in about half the time, and that tree is
# the longest build of the pipeline on a small machine.
set(REZUROR_SANITIZER_COMPILE_OPTIONS "")
if(REZUROR_SANITIZE_ADDRESS)
    set(REZUROR_SANITIZER_COMPILE_OPTIONS -fsanitize=address,undefined -fno-omit-frame-pointer
        "$<$<CONFIG:RelWithDebInfo>:-O0>" "$<$<CONFIG:RelWithDebInfo>:-g0>")
    add_link_options(-fsanitize=address,undefined)
endif()

# Debug information in optimised builds. "lines" (-g1) keeps function names and line tables,
# which is what backtraces, sanitizer reports and profilers read, at a fraction of the size
# and of the compile and link time of full information; "full" (-g) is for stepping through
# with a debugger, "none" leaves it out.
set(REZUROR_DEBUG_INFO "lines" CACHE STRING "Debug information in optimised builds: lines, full or none")
set_property(CACHE REZUROR_DEBUG_INFO PROPERTY STRINGS lines full none)
if(REZUROR_DEBUG_INFO STREQUAL "lines")
    set(_rezuror_debug_flag "-g1")
elseif(REZUROR_DEBUG_INFO STREQUAL "none")
    set(_rezuror_debug_flag "")
elseif(REZUROR_DEBUG_INFO STREQUAL "full")
    set(_rezuror_debug_flag "-g")
else()
    message(FATAL_ERROR "REZUROR_DEBUG_INFO=${REZUROR_DEBUG_INFO}: use lines, full or none")
endif()
foreach(_rezuror_language C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1${_rezuror_debug_flag}\\2"
        CMAKE_${_rezuror_language}_FLAGS_RELWITHDEBINFO "${CMAKE_${_rezuror_language}_FLAGS_RELWITHDEBINFO}")
endforeach()

# The linker: lld, else gold, where the machine has one (both link these large test programs
# many times faster than the default one).
set(REZUROR_LINKER "auto" CACHE STRING "Linker: auto (lld, else gold, else the default), lld, gold or default")
set(_rezuror_linker "")
if(REZUROR_LINKER STREQUAL "auto")
    find_program(REZUROR_LLD_PROGRAM NAMES ld.lld)
    find_program(REZUROR_GOLD_PROGRAM NAMES ld.gold)
    if(REZUROR_LLD_PROGRAM)
        set(_rezuror_linker lld)
    elseif(REZUROR_GOLD_PROGRAM)
        set(_rezuror_linker gold)
    endif()
elseif(REZUROR_LINKER MATCHES "^(lld|gold)$")
    set(_rezuror_linker "${REZUROR_LINKER}")
elseif(NOT REZUROR_LINKER STREQUAL "default")
    message(FATAL_ERROR "REZUROR_LINKER=${REZUROR_LINKER}: use auto, lld, gold or default")
endif()
if(_rezuror_linker)
    add_link_options("-fuse-ld=${_rezuror_linker}")
endif()
