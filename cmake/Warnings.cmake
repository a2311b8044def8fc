# Project-wide compile flags: warnings, warnings as errors, sanitizers.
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
