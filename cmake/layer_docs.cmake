# The documents' side of cmake/check_layers.cmake, which includes this file once it has read
# every include: check_layer_docs() fails when the table of docs/architecture.md or the
# README's table of folders no longer says what the sources do. It reads the layers
# (layer_ranks, layer_order, folder_of_<name>) and the includes found (includes_<name>) of
# its caller.

# The lines of a document as a list. Semicolons and square brackets, which a list would take
# for its own, are kept as placeholders.
function(document_lines path out)
    file(READ "${path}" text)
    string(REPLACE ";" "<semicolon>" text "${text}")
    string(REPLACE "[" "<open>" text "${text}")
    string(REPLACE "]" "<close>" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# What the "Knows of" cell of a layer's row says: the folders its files include, from the
# highest rank down and in the order of layer_ranks within one, each in backticks with its
# slash, or "none" (the standard library and the system alone).
function(knows_of_cell name out)
    set(known "")
    set(ranks ${layer_ranks})
    list(REVERSE ranks)
    foreach(group IN LISTS ranks)
        string(REPLACE " " ";" folders "${group}")
        foreach(folder IN LISTS folders)
            string(REPLACE "/" "_" other "${folder}")
            if(other IN_LIST includes_${name})
                list(APPEND known "`${folder}/`")
            endif()
        endforeach()
    endforeach()
    if(known)
        list(JOIN known ", " cell)
    else()
        set(cell "none")
    endif()
    set(${out} "${cell}" PARENT_SCOPE)
endfunction()

function(check_layer_docs)
    set(problems "")
    set(documented "")
    # The architecture's table: | Layer | Folder | What it holds | Knows of |, a folder a row.
    document_lines("${SOURCE_DIR}/docs/architecture.md" lines)
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^\\|[^|]*\\|([^|]*)\\|[^|]*\\|([^|]*)\\|$")
            continue()
        endif()
        string(STRIP "${CMAKE_MATCH_1}" folder_cell)
        string(STRIP "${CMAKE_MATCH_2}" knows_cell)
        string(REGEX MATCHALL "`[a-z_0-9/]+/`" folders "${folder_cell}")
        list(LENGTH folders count)
        if(count EQUAL 0)
            continue()  # the head and its rule
        endif()
        if(NOT count EQUAL 1)
            list(APPEND problems "docs/architecture.md: one folder a row, not ${folder_cell}")
            continue()
        endif()
        string(REGEX REPLACE "^`(.*)/`$" "\\1" folder "${folders}")
        string(REPLACE "/" "_" name "${folder}")
        if(NOT DEFINED layer_${name})
            list(APPEND problems "docs/architecture.md: ${folder}/ is no layer")
            continue()
        endif()
        list(APPEND documented ${name})
        knows_of_cell(${name} expected)
        if(NOT knows_cell STREQUAL expected)
            list(APPEND problems
                 "docs/architecture.md: ${folder}/ knows of ${expected}, not ${knows_cell}")
        endif()
    endforeach()

    # The README's table of folders: | Folder | What it holds |.
    document_lines("${SOURCE_DIR}/README.md" readme)
    set(readme_folders "")
    foreach(line IN LISTS readme)
        if(line MATCHES "^\\|([^|]*)\\|[^|]*\\|$")
            string(REGEX MATCHALL "`[a-z_0-9/]+/`" named "${CMAKE_MATCH_1}")
            list(APPEND readme_folders ${named})
        endif()
    endforeach()

    foreach(name IN LISTS layer_order)
        if(NOT name IN_LIST documented)
            list(APPEND problems "docs/architecture.md has no row for ${folder_of_${name}}/")
        endif()
        if(NOT "`${folder_of_${name}}/`" IN_LIST readme_folders)
            list(APPEND problems "README.md's table of folders has no ${folder_of_${name}}/")
        endif()
    endforeach()
    if(problems)
        list(JOIN problems "\n  " text)
        string(REPLACE "<semicolon>" ";" text "${text}")
        message(FATAL_ERROR "the documents no longer say what the sources include:\n  ${text}")
    endif()
endfunction()
