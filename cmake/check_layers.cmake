# Fails when a source file includes a header of a higher layer. Run as
#   cmake -DSOURCE_DIR=<repository> -P cmake/check_layers.cmake
# With -DCHECK_DOCS=ON it fails instead when the documents no longer say what the sources do:
# the table of docs/architecture.md has one row for each layer's folder, whose last column
# ("Knows of") lists the folders that the folder's files include today, and the README's
# table of folders names each of them.
#
# Layers from the bottom: platform, job, pdb, the two conversions (scenario and the record
# codec image/codec), the picture pipeline image, the composition root app, the front ends'
# shared rules frontend and the reading back inspect, the front ends cli, ui, ui_win32 and
# web. Benchmarks, tools and the shared test support may not include the tests.
# Symbolic links are not followed: a Wine prefix in a build folder links to the whole disk.
cmake_policy(SET CMP0009 NEW)
cmake_policy(SET CMP0057 NEW)

# The layers' folders by rank, from the bottom; the folders of one entry share a rank.
set(layer_ranks
    "platform"
    "job"
    "pdb"
    "scenario image/codec"
    "image"
    "app frontend inspect"
    "cli ui ui_win32 web")

# layer_<name> is the rank of a layer, named by its folder with "/" as "_";
# folder_of_<name> its folder; layer_order every name from the bottom up.
set(layer_order "")
set(rank 0)
foreach(group IN LISTS layer_ranks)
    string(REPLACE " " ";" folders "${group}")
    foreach(folder IN LISTS folders)
        string(REPLACE "/" "_" name "${folder}")
        set(layer_${name} ${rank})
        set(folder_of_${name} "${folder}")
        list(APPEND layer_order ${name})
    endforeach()
    math(EXPR rank "${rank} + 1")
endforeach()

function(layer_of path out)
    string(REGEX MATCH "^[a-z_0-9]+(/codec)?" top "${path}")
    string(REPLACE "/" "_" top "${top}")
    if(DEFINED layer_${top})
        set(${out} "${top}" PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
set(violations "")
list(FILTER sources EXCLUDE REGEX "^build")
foreach(source IN LISTS sources)
    # Benchmarks, tools and the shared support never depend on the tests.
    if(source MATCHES "^(bench|support|tools)/")
        file(STRINGS "${SOURCE_DIR}/${source}" test_includes REGEX "^#include \"tests/")
        if(test_includes)
            list(APPEND violations "${source} includes a test header")
        endif()
    endif()
    layer_of("${source}" from)
    if(from STREQUAL "")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
        layer_of("${header}" to)
        if(to STREQUAL "" OR to STREQUAL from)
            continue()
        endif()
        list(APPEND includes_${from} ${to})
        if(from STREQUAL "image" AND to STREQUAL "image_codec")
            continue()
        endif()
        if(NOT layer_${to} LESS layer_${from})
            list(APPEND violations "${source} includes ${header}")
        endif()
    endforeach()
endforeach()
if(CHECK_DOCS)
    include("${CMAKE_CURRENT_LIST_DIR}/layer_docs.cmake")
    check_layer_docs()
    return()
endif()
if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "includes that run upward:\n  ${text}")
endif()
