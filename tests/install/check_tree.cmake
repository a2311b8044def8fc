# cmake -DBUILD_DIR=... -DPREFIX=... -DPROGRAMS=skalmo,skalmo_prj, -DICON_SIZES=16,24,...
#       -DVALIDATOR=desktop-file-validate -DAPP_ID=org.example.skalmo -P check_tree.cmake
# Installs the build under PREFIX and checks the tree: every file in its place and nothing
# else, the icon sizes, the desktop entry (valid, started where the picture is), the AppStream
# file (valid, naming the desktop entry), and the installed command-line tool on a known text.
cmake_policy(VERSION 3.25)
set(failures "")
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
list(REMOVE_ITEM PROGRAMS "")
# The window's files are installed with the window.
set(window OFF)
if(skalmo_prj IN_LIST PROGRAMS)
    set(window ON)
endif()
macro(fail message)
    list(APPEND failures "${message}")
endmacro()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${rc}):\n${err}")
endif()
if(NOT err STREQUAL "")
    fail("cmake --install printed on standard error:\n${err}")
endif()

string(REPLACE "," ";" sizes "${ICON_SIZES}")
set(expected share/man/man1/skalmo.1.gz share/doc/skalmo/copyright share/doc/skalmo/changelog.Debian.gz
    share/lintian/overrides/skalmo share/bash-completion/completions/skalmo
    share/zsh/vendor-completions/_skalmo)
foreach(program IN LISTS PROGRAMS)
    list(APPEND expected bin/${program})
endforeach()
if(window)
    list(APPEND expected
         share/applications/${APP_ID}.desktop
         share/metainfo/${APP_ID}.metainfo.xml
         share/skalmo/TopSecret.jpg
         share/man/man1/skalmo_prj.1.gz
         share/icons/hicolor/scalable/apps/skalmo.svg)
    foreach(n IN LISTS sizes)
        list(APPEND expected share/icons/hicolor/${n}x${n}/apps/skalmo.png)
    endforeach()
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
foreach(f IN LISTS expected)
    if(NOT f IN_LIST installed)
        fail("missing: ${f}")
    endif()
endforeach()
foreach(f IN LISTS installed)
    if(NOT f IN_LIST expected)
        fail("not expected: ${f}")
    endif()
endforeach()

foreach(program IN LISTS PROGRAMS)
    execute_process(COMMAND test -x "${PREFIX}/bin/${program}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        fail("bin/${program} is not executable")
    endif()
endforeach()

# Each PNG is as large as the folder it is in says (width and height from the IHDR chunk).
if(window)
    foreach(n IN LISTS sizes)
        set(png "${PREFIX}/share/icons/hicolor/${n}x${n}/apps/skalmo.png")
        if(EXISTS "${png}")
            file(READ "${png}" head HEX LIMIT 24)
            math(EXPR hex_n "${n}" OUTPUT_FORMAT HEXADECIMAL)
            string(SUBSTRING "${hex_n}" 2 -1 digits)
            string(LENGTH "${digits}" len)
            math(EXPR pad "8 - ${len}")
            string(REPEAT "0" ${pad} zeros)
            set(want "89504e470d0a1a0a0000000d49484452${zeros}${digits}${zeros}${digits}")
            string(TOLOWER "${want}" want)
            if(NOT head STREQUAL want)
                fail("${n}x${n} icon is not a ${n} x ${n} PNG (header ${head})")
            endif()
        endif()
    endforeach()
endif()

set(desktop "${PREFIX}/share/applications/${APP_ID}.desktop")
if(window AND EXISTS "${desktop}")
    file(STRINGS "${desktop}" lines)
    foreach(want "Path=${PREFIX}/share/skalmo" "Exec=skalmo_prj %f" "MimeType=text/plain;"
                 "Icon=skalmo" "Type=Application")
        if(NOT want IN_LIST lines)
            fail("the desktop entry lacks the line ${want}")
        endif()
    endforeach()
    find_program(validator NAMES ${VALIDATOR})
    if(NOT validator)
        fail("${VALIDATOR} not found (Debian package desktop-file-utils)")
    else()
        execute_process(COMMAND "${validator}" "${desktop}" RESULT_VARIABLE rc
                        OUTPUT_VARIABLE out ERROR_VARIABLE out)
        if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
            fail("desktop-file-validate (${rc}):\n${out}")
        endif()
    endif()
endif()

# The AppStream file: valid without a warning, naming the desktop entry beside it and both
# programs.
set(metainfo "${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml")
if(window AND EXISTS "${metainfo}")
    file(READ "${metainfo}" text)
    foreach(want "<id>${APP_ID}</id>" "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>"
                 "<binary>skalmo_prj</binary>" "<binary>skalmo</binary>")
        string(FIND "${text}" "${want}" at)
        if(at EQUAL -1)
            fail("the AppStream file lacks ${want}")
        endif()
    endforeach()
    find_program(appstreamcli NAMES appstreamcli)
    if(NOT appstreamcli)
        fail("appstreamcli not found (Debian package appstream)")
    else()
        # The whole tree: the file and the desktop entry it launches.
        execute_process(COMMAND "${appstreamcli}" validate-tree --no-net --no-color "${PREFIX}"
                        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
        if(NOT rc EQUAL 0 OR NOT out MATCHES "^[^\n]*Validation was successful[^\n]*\n?$")
            fail("appstreamcli validate (${rc}):\n${out}")
        endif()
    endif()
endif()

if(skalmo IN_LIST PROGRAMS)
    set(input "${PREFIX}/../cli-input")
    file(WRITE "${input}" "A")
    execute_process(COMMAND "${PREFIX}/bin/skalmo" encode binary INPUT_FILE "${input}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "01000001\n")
        fail("installed skalmo encode binary on \"A\": status ${rc}, output \"${out}\", errors \"${err}\"")
    endif()
endif()

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
endif()
message(STATUS "installed tree under ${PREFIX} is complete")
