# cmake --install: the platform layer, the shell and the tool library (texture toolkit, text
# overlay, geometry) as static libraries with their headers, glimtex, a CMake package
# (find_package(Glimmerine) gives the imported targets Glimmerine::platform, ::platform_main,
# ::shell, ::texture, ::overlay, ::geometry, ::common and ::win32sdk) and a pkg-config file.
# Linux only: on Windows the system code links the genuine SDK, and the web build is a page.
if(GLIM_WINDOWS OR GLIM_WEB)
    return()
endif()

include(CMakePackageConfigHelpers)
set(GLIM_INSTALL_INCLUDE ${CMAKE_INSTALL_INCLUDEDIR}/glimmerine)
set(GLIM_INSTALL_CMAKE ${CMAKE_INSTALL_LIBDIR}/cmake/Glimmerine)

# Installed names carry the project's prefix (libglim_texture.a), so they stand beside other
# libraries in a shared prefix; their headers all go to include/glimmerine.
set(GLIM_INSTALLED_LIBS platform platform_main shell texture overlay geometry)
foreach(lib ${GLIM_INSTALLED_LIBS})
    set_target_properties(${lib} PROPERTIES OUTPUT_NAME glim_${lib} EXPORT_NAME ${lib})
    get_target_property(dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
    set(wrapped "$<INSTALL_INTERFACE:${GLIM_INSTALL_INCLUDE}>")
    if(NOT dirs)
        set(dirs "")
    endif()
    foreach(dir ${dirs})
        list(APPEND wrapped "$<BUILD_INTERFACE:${dir}>")
    endforeach()
    set_target_properties(${lib} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")
endforeach()
set_target_properties(common PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/common>;$<INSTALL_INTERFACE:${GLIM_INSTALL_INCLUDE}>")

install(TARGETS ${GLIM_INSTALLED_LIBS} common win32sdk EXPORT GlimmerineTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES
    platform/include/windows.h platform/include/ddraw.h platform/include/d3d.h
    platform/include/d3dtypes.h platform/include/d3dcaps.h platform/include/platform_ext.h
    shell/shell.h
    tools/texture/d3dtexture.h
    tools/overlay/print3d.h
    tools/geometry/d3dtgeometry.h
    common/com_release.h
    DESTINATION ${GLIM_INSTALL_INCLUDE})
install(EXPORT GlimmerineTargets NAMESPACE Glimmerine:: DESTINATION ${GLIM_INSTALL_CMAKE})

configure_package_config_file(cmake/install/GlimmerineConfig.cmake.in
    ${PROJECT_BINARY_DIR}/GlimmerineConfig.cmake INSTALL_DESTINATION ${GLIM_INSTALL_CMAKE})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/GlimmerineConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/GlimmerineConfig.cmake
              ${PROJECT_BINARY_DIR}/GlimmerineConfigVersion.cmake
    DESTINATION ${GLIM_INSTALL_CMAKE})

# pkg-config: the libraries in link order (the entry first, the platform last), then what the
# platform itself needs.
# The prefix is found from the file's own place, so an install with --prefix works too.
string(REGEX REPLACE "[^/]+" ".." GLIM_PC_UP "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
configure_file(cmake/install/glimmerine.pc.in ${PROJECT_BINARY_DIR}/glimmerine.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/glimmerine.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
