# Fails when README.md or docs/*.md names in backticks something the sources no longer have.
# Run as
#   cmake -DSOURCE_DIR=<repository> -P cmake/check_doc_names.cmake
# Only what reads as a name of the code is checked, each kind its own way:
#   - identifiers with an underscore, a scope or a capital after a small letter
#     (`convert_images`, `KeptRecords::take`, `kOfferedModes`, `standard_conversions()`):
#     the word is in a source, build or script file;
#   - test names (`Suite.Name`, `Suite.Prefix*`, `Instance/Suite.*`, `fuzz_replay.target`): the
#     test is defined;
#   - paths (`image/codec/`, `job/output_mode.h`, `image/image_messages.*`, `*_posix.cpp`,
#     `record_format.h`): a file or folder of the repository matches;
#   - `make TARGET`: the Makefile has the target.
# Plain words, texts, values, options and commands are left alone, as are names from the
# standard library and paths into the folders that builds and runs make.
cmake_policy(SET CMP0009 NEW)

set(documents "${SOURCE_DIR}/README.md")
file(GLOB doc_pages "${SOURCE_DIR}/docs/*.md")
list(APPEND documents ${doc_pages})

# Folders that builds and runs make in the source tree (`make run` writes sample-game/ and
# out/): paths into them name no source, and they are not searched.
set(made_folders "^(build[^/]*|out|sample-game)$")
file(GLOB top_entries RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*" "${SOURCE_DIR}/.ci")
set(source_folders "")
foreach(entry IN LISTS top_entries)
    if(IS_DIRECTORY "${SOURCE_DIR}/${entry}" AND NOT entry MATCHES "${made_folders}" AND
       NOT entry MATCHES "^\\.git$")
        list(APPEND source_folders "${entry}")
    endif()
endforeach()

# Where code names live: sources, build files and scripts.
set(code_files Makefile CMakeLists.txt .ci/run)
foreach(folder IN LISTS source_folders)
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}"
         "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h"
         "${SOURCE_DIR}/${folder}/*.cmake" "${SOURCE_DIR}/${folder}/CMakeLists.txt"
         "${SOURCE_DIR}/${folder}/*.sh" "${SOURCE_DIR}/${folder}/*.js")
    list(APPEND code_files ${found})
endforeach()
set(code "")
set(tests "")
foreach(name IN LISTS code_files)
    if(EXISTS "${SOURCE_DIR}/${name}")
        file(READ "${SOURCE_DIR}/${name}" text)
        string(APPEND code "\n${text}")
        if(name MATCHES "^tests/")
            string(APPEND tests "\n${text}")
        endif()
    endif()
endforeach()
file(READ "${SOURCE_DIR}/Makefile" makefile)

set(word_chars "A-Za-z0-9_")
set(missing "")
set(checked 0)
foreach(document IN LISTS documents)
    file(READ "${document}" text)
    # Semicolons and brackets would split or bind CMake list items; no name holds them.
    string(REPLACE ";" " " text "${text}")
    string(REPLACE "[" " " text "${text}")
    string(REPLACE "]" " " text "${text}")
    string(REGEX MATCHALL "`[^`\n]+`" spans "${text}")
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${document}")
    foreach(span IN LISTS spans)
        string(REGEX REPLACE "^`(.*)`$" "\\1" name "${span}")
        set(found "")
        if(name MATCHES "^std::")
            continue()
        elseif(name MATCHES "^make ([a-z-]+)$")
            set(target "${CMAKE_MATCH_1}")
            set(found NO)
            if(makefile MATCHES "(^|\n)${target}:")
                set(found YES)
            endif()
        elseif(name MATCHES "^fuzz_replay\\.([a-z_]*)(\\*?)$")
            set(found NO)
            if(CMAKE_MATCH_1 STREQUAL "" OR EXISTS "${SOURCE_DIR}/fuzz/${CMAKE_MATCH_1}.cpp")
                set(found YES)
            endif()
        elseif(name MATCHES "^(([A-Z][a-z][A-Za-z0-9]*)/)?([A-Z][a-z][A-Za-z0-9]*)\\.([A-Za-z0-9_]*)\\*?$")
            # A test: TEST(Suite, Name...), TEST_F or TEST_P, and the instance of a suite of
            # parameters.
            set(instance "${CMAKE_MATCH_2}")
            set(suite "${CMAKE_MATCH_3}")
            set(test "${CMAKE_MATCH_4}")
            # A suite of parameters names its cases by strings of their own.
            set(found NO)
            if(tests MATCHES "\\(${suite},[ \n]*${test}")
                set(found YES)
            elseif(tests MATCHES "TEST_P\\(${suite}," AND tests MATCHES "\"${test}")
                set(found YES)
            endif()
            if(NOT instance STREQUAL "" AND NOT tests MATCHES "\\(${instance},[ \n]*${suite}")
                set(found NO)
            endif()
        elseif(name MATCHES "/" OR name MATCHES "\\.(h|cpp|cmake)$" OR name MATCHES "^\\*")
            # A path: from the repository's top, or a file name anywhere in it.
            if(name MATCHES "^[.A-Za-z0-9_-]+/")
                string(REGEX REPLACE "/.*" "" top "${name}")
                if(top MATCHES "${made_folders}" OR NOT IS_DIRECTORY "${SOURCE_DIR}/${top}")
                    continue()
                endif()
                string(REGEX REPLACE "/$" "" path "${name}")
                file(GLOB matches "${SOURCE_DIR}/${path}")
            elseif(name MATCHES "^[*.A-Za-z0-9_-]+$")
                set(matches "")
                foreach(folder IN LISTS source_folders)
                    file(GLOB_RECURSE in_folder "${SOURCE_DIR}/${folder}/${name}")
                    list(APPEND matches ${in_folder})
                endforeach()
            else()
                continue()
            endif()
            set(found NO)
            if(matches)
                set(found YES)
            endif()
        elseif(name MATCHES "^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*(\\(\\))?$" AND
               (name MATCHES "[_:]" OR name MATCHES "[a-z][A-Z]"))
            string(REGEX REPLACE "\\(\\)$" "" identifier "${name}")
            string(REPLACE "::" ";" parts "${identifier}")
            set(found YES)
            foreach(part IN LISTS parts)
                if(NOT code MATCHES "(^|[^${word_chars}])${part}([^${word_chars}]|$)")
                    set(found NO)
                endif()
            endforeach()
        endif()
        if(found STREQUAL "")
            continue()
        endif()
        math(EXPR checked "${checked} + 1")
        if(NOT found)
            list(APPEND missing "${shown}: `${name}`")
        endif()
    endforeach()
endforeach()
if(missing)
    list(REMOVE_DUPLICATES missing)
    list(JOIN missing "\n  " shown_missing)
    message(FATAL_ERROR "names in the documentation that the sources no longer have:\n  ${shown_missing}")
endif()
message(STATUS "${checked} names in the documentation found in the sources")
