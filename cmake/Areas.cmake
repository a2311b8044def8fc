# skalmo_add_areas(AREAS a b ... [GUI_ONLY x y ...]): adds each listed subfolder that has a
# CMakeLists.txt; those named in GUI_ONLY only when the window is built.
function(skalmo_add_areas)
    cmake_parse_arguments(A "" "" "AREAS;GUI_ONLY" ${ARGN})
    foreach(area ${A_AREAS})
        if(area IN_LIST A_GUI_ONLY AND NOT SKALMO_GUI)
            continue()
        endif()
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt)
            add_subdirectory(${area})
        endif()
    endforeach()
endfunction()
