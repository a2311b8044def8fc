# Project-wide compile flags: warnings, warnings as errors, sanitizers, hardening.
add_library(skalmo_flags INTERFACE)
target_compile_options(skalmo_flags INTERFACE -Wall -Wextra -Wpedantic)
if(SKALMO_WERROR)
    target_compile_options(skalmo_flags INTERFACE -Werror)
endif()

if(SKALMO_SANITIZE)
    # Applied globally so that GoogleTest's main and every target agree on the runtime.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(SKALMO_FUZZ)
    # Coverage feedback for every library the fuzz targets link, under both sanitizers.
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "SKALMO_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# Hardening, as Debian builds its packages: glibc's checked string and memory functions where
# the optimiser knows a buffer's size, and a relocation table made read-only after every
# symbol is bound at start-up (full RELRO). Checking needs optimisation, so Debug builds and
# sanitized ones, whose runtime intercepts the same functions, go without it.
target_link_options(skalmo_flags INTERFACE LINKER:-z,relro LINKER:-z,now)
if(NOT SKALMO_SANITIZE AND NOT SKALMO_FUZZ)
    target_compile_options(skalmo_flags INTERFACE
        $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
endif()
# GCC 12 at -O3 with the checked functions warns that std::string's own concatenation may
# overlap (GCC bug 105329): a false -Wrestrict in libstdc++'s headers, not ours.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13
   AND NOT SKALMO_SANITIZE AND NOT SKALMO_FUZZ)
    target_compile_options(skalmo_flags INTERFACE $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
endif()
