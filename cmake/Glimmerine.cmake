# Build conventions shared by every folder.

# One floating-point policy for all code: a multiply and an add stay two roundings, never one
# fused multiply-add the compiler chose. Vector kernels compiled for instruction sets that have
# fused multiply-adds then round exactly as the plain code does, so the pixels, textures and
# blocks do not depend on the processor.
add_compile_options(-ffp-contract=off)

if(NOT GLIM_WINDOWS)
    add_compile_options(-Wall -Wextra)
    if(GLIM_WEB AND GLIM_WEB_SIMD) # the plain stages compiled to WebAssembly's 128-bit vectors
        add_compile_options(-msimd128)
    endif()
    if(GLIM_WEB)
        # emscripten's compiler is clang: GCC's own pragmas and warning names are unknown to it,
        # and the constant tables' elided braces (standard C++) are only a matter of taste.
        add_compile_options(-Wno-unknown-pragmas -Wno-unknown-warning-option -Wno-missing-braces
                            -Wno-char-subscripts)
    endif()
    if(GLIM_SANITIZE)
        add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                            -fno-sanitize-recover=undefined)
        add_link_options(-fsanitize=address,undefined)
    endif()
    if(GLIM_FUZZ) # coverage for libFuzzer in every library the fuzz targets link
        add_compile_options(-fsanitize=fuzzer-no-link)
    endif()
    if(GLIM_SANITIZE_THREAD)
        add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
        add_link_options(-fsanitize=thread)
    endif()
else()
    add_compile_options(-Wall -Wextra)
endif()

# win32sdk: what system code links to reach Win32 and DirectX 7. On Linux that is our
# own platform layer; on Windows the genuine libraries.
add_library(win32sdk INTERFACE)
if(GLIM_WINDOWS)
    target_link_libraries(win32sdk INTERFACE ddraw dxguid user32 gdi32 advapi32 winmm)
    target_compile_definitions(win32sdk INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX)
else()
    add_subdirectory(${PROJECT_SOURCE_DIR}/platform ${PROJECT_BINARY_DIR}/platform)
    target_link_libraries(win32sdk INTERFACE platform)
endif()

# glim_add_executable(name SOURCES ... LIBS ... [RC file.rc])
# A Win32 program: on Linux it gets the platform's main(), which calls WinMain, and its
# resource script is compiled into embedded data by our resource compiler; on Windows the
# script goes to windres.
function(glim_add_executable name)
    cmake_parse_arguments(A "" "RC" "SOURCES;LIBS" ${ARGN})
    if(GLIM_WINDOWS)
        add_executable(${name} WIN32 ${A_SOURCES} ${A_RC})
        target_link_libraries(${name} PRIVATE ${A_LIBS} win32sdk)
        target_link_options(${name} PRIVATE -static)
    else()
        add_executable(${name} ${A_SOURCES})
        target_link_libraries(${name} PRIVATE ${A_LIBS} win32sdk platform_main)
        if(GLIM_WEB) # a page: name.html, with name.js and name.wasm beside it
            set_target_properties(${name} PROPERTIES SUFFIX ".html")
        endif()
        if(GLIM_WEB_THREADS) # the threaded program, which the one-thread build's page loads
            set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name}-threads)
        endif()
        if(A_RC)
            glim_add_resources(${name} ${A_RC})
        endif()
    endif()
endfunction()

# glim_add_test(name LABEL label SOURCES ... LIBS ... [ENV ...])
# A GoogleTest program registered with CTest under its module's label, run against the
# real platform layer on the headless backend.
function(glim_add_test name)
    cmake_parse_arguments(A "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_link_libraries(${name} PRIVATE ${A_LIBS} win32sdk common GTest::gtest GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
    target_compile_definitions(${name} PRIVATE
        GLIM_SOURCE_DIR="${PROJECT_SOURCE_DIR}" GLIM_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        LABELS "${A_LABEL}" TIMEOUT ${A_TIMEOUT}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        ENVIRONMENT "PLATFORM_BACKEND=headless;PLATFORM_VSYNC=0;PLATFORM_REGISTRY=${PROJECT_BINARY_DIR}/no-registry.reg;${A_ENV}")
endfunction()

if(NOT GLIM_WINDOWS AND NOT GLIM_WEB)
    find_package(GTest REQUIRED)
endif()
