# Install rules: the header, the shared library with its version links, the cncfs command, a CMake
# package (find_package(cncfs CONFIG) gives cncfs::cncfs) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS cncfs EXPORT cncfsTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

if(TARGET cncfs_tool)
  # The command finds the library in ../lib of wherever it is installed.
  file(RELATIVE_PATH cncfs_tool_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(cncfs_tool PROPERTIES INSTALL_RPATH "$ORIGIN/${cncfs_tool_to_lib}")
  install(TARGETS cncfs_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${PROJECT_SOURCE_DIR}/examples/controller.xml ${PROJECT_SOURCE_DIR}/examples/drives.txt
              ${PROJECT_SOURCE_DIR}/examples/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

set(cncfs_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/cncfs)
install(EXPORT cncfsTargets NAMESPACE cncfs:: DESTINATION ${cncfs_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/cncfsConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/cncfsConfig.cmake
                              INSTALL_DESTINATION ${cncfs_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cncfsConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cncfsConfig.cmake ${PROJECT_BINARY_DIR}/cncfsConfigVersion.cmake
        DESTINATION ${cncfs_cmake_dir})

# The pkg-config file finds the prefix from where it lies itself, so that the installed tree can be
# moved, or installed with another --prefix than the one configured.
file(RELATIVE_PATH cncfs_pc_up ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" cncfs_pc_up "${cncfs_pc_up}")
set(cncfs_pc_PREFIX "\${pcfiledir}/${cncfs_pc_up}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(cncfs_pc_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(cncfs_pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/cncfs.pc.in ${PROJECT_BINARY_DIR}/cncfs.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cncfs.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
