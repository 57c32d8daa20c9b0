# PlatformLayers.cmake: the platform layer's modules include one another one way only, from
# the top down:
#
#   d3d -> raster -> codec          ddraw -> user -> gdi -> backend -> kernel
#   d3d -> ddraw -> codec           user -> rc (the compiled resource tables' format)
#                                   user -> codec (the screen's picture rows)
#
# Run as a script: cmake -DPLATFORM_DIR=<folder holding the modules> -P PlatformLayers.cmake
# Every `#include "module/..."` of a file under a module's folder must name the module itself
# or one below it; the script names each offending line and fails.
#
# With -DOBJECTS=<object files, separated by |> -DNM=<nm> it checks calls instead: a routine a
# module's object file needs must not be defined by a module above it (a declaration written
# out by hand gets past the include check, not past this one). An object's module is the
# first folder of its path, below the target's CMakeFiles folder, that names a module. Weak
# references (the reset hooks) are allowed: they bind only when the higher module is there;
# inline routines, defined weakly wherever they are used, belong to no module.

cmake_minimum_required(VERSION 3.25)

set(below_kernel "")
set(below_codec "")
set(below_rc "")
set(below_backend kernel)
set(below_gdi backend kernel)
set(below_user gdi backend kernel rc codec)
set(below_ddraw user gdi backend kernel rc codec)
set(below_raster codec kernel)
set(below_d3d ddraw raster codec user gdi backend kernel rc)
set(modules kernel codec rc backend gdi user ddraw raster d3d)

if(DEFINED OBJECTS)
    string(REPLACE "|" ";" objects "${OBJECTS}")
    set(faults 0)
    set(used_modules "")
    foreach(object IN LISTS objects)
        set(object_module "")
        if(object MATCHES "\\.dir/(.*)$")
            string(REPLACE "/" ";" parts "${CMAKE_MATCH_1}")
            foreach(part IN LISTS parts)
                if(part IN_LIST modules)
                    set(object_module "${part}")
                    break()
                endif()
            endforeach()
        endif()
        if(object_module STREQUAL "")
            message(FATAL_ERROR "PlatformLayers: no module in the path of ${object}")
        endif()
        execute_process(COMMAND "${NM}" -P "${object}" OUTPUT_VARIABLE listing
                        RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "PlatformLayers: ${NM} could not read ${object}")
        endif()
        string(REPLACE "\n" ";" listing "${listing}")
        foreach(entry IN LISTS listing)
            if(entry MATCHES "^([^ ]+) U")
                list(APPEND needs_${object_module} "${CMAKE_MATCH_1}")
            elseif(entry MATCHES "^([^ ]+) [TDBR] ")
                set(definer_${CMAKE_MATCH_1} "${object_module}")
            endif()
        endforeach()
        list(APPEND used_modules "${object_module}")
    endforeach()
    list(REMOVE_DUPLICATES used_modules)
    foreach(module IN LISTS used_modules)
        list(REMOVE_DUPLICATES needs_${module})
        foreach(symbol IN LISTS needs_${module})
            set(definer "${definer_${symbol}}")
            if(definer AND NOT definer STREQUAL module AND NOT definer IN_LIST below_${module})
                message(SEND_ERROR "${module}/ calls up into ${definer}/: ${symbol}")
                math(EXPR faults "${faults} + 1")
            endif()
        endforeach()
    endforeach()
    if(faults GREATER 0)
        message(FATAL_ERROR "PlatformLayers: ${faults} call(s) against the layering")
    endif()
    return()
endif()

if(NOT IS_DIRECTORY "${PLATFORM_DIR}")
    message(FATAL_ERROR "PlatformLayers: PLATFORM_DIR \"${PLATFORM_DIR}\" is not a folder")
endif()

set(faults 0)
foreach(module IN LISTS modules)
    file(GLOB_RECURSE sources "${PLATFORM_DIR}/${module}/*.cpp" "${PLATFORM_DIR}/${module}/*.h")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS lines)
            if(line MATCHES "\"([A-Za-z0-9_]+)/")
                set(target "${CMAKE_MATCH_1}")
                if(NOT target STREQUAL module AND target IN_LIST modules
                   AND NOT target IN_LIST below_${module})
                    file(RELATIVE_PATH shown "${PLATFORM_DIR}" "${source}")
                    message(SEND_ERROR "${shown}: ${module}/ may not include ${target}/: ${line}")
                    math(EXPR faults "${faults} + 1")
                endif()
            elseif(line MATCHES "\"\\.\\./")
                file(RELATIVE_PATH shown "${PLATFORM_DIR}" "${source}")
                message(SEND_ERROR "${shown}: includes go by module, not by ../: ${line}")
                math(EXPR faults "${faults} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults GREATER 0)
    message(FATAL_ERROR "PlatformLayers: ${faults} include(s) against the layering")
endif()
