# skalmo_add_areas(AREAS a b ... [GUI_ONLY x y ...]): adds each listed subfolder; those named
# in GUI_ONLY only when the window is built. A listed folder without a CMakeLists.txt is an
# error, so that a renamed or lost folder cannot drop its targets and tests unnoticed.
function(skalmo_add_areas)
    cmake_parse_arguments(A "" "" "AREAS;GUI_ONLY" ${ARGN})
    foreach(area ${A_AREAS})
        if(area IN_LIST A_GUI_ONLY AND NOT SKALMO_GUI)
            continue()
        endif()
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt is missing")
        endif()
        add_subdirectory(${area})
    endforeach()
endfunction()
