# Install rules: the header, the shared library with its version links, the cncfs command, a CMake
# package (find_package(cncfs CONFIG) gives cncfs::cncfs) and a pkg-config file. Each rule belongs
# to the component of the Debian package that ships it (cmake/Packaging.cmake): libcncfs0 the
# library, libcncfs-dev what a program is built with, cncfs the command and the examples.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS cncfs EXPORT cncfsTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libcncfs0
                NAMELINK_COMPONENT libcncfs-dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libcncfs-dev
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT libcncfs0
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT libcncfs-dev)

if(TARGET cncfs_tool)
  # The command finds the library in ../lib of wherever it is installed. Installed into a library
  # directory the loader searches anyway (/usr/lib/<multiarch> of a package) it needs no run path,
  # and a system command must not carry one.
  file(RELATIVE_PATH cncfs_tool_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  if(NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    set_target_properties(cncfs_tool PROPERTIES INSTALL_RPATH "$ORIGIN/${cncfs_tool_to_lib}")
  endif()
  install(TARGETS cncfs_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cncfs)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/examples/controller.xml ${PROJECT_SOURCE_DIR}/examples/drives.txt
              ${PROJECT_SOURCE_DIR}/examples/drives.map
              ${PROJECT_SOURCE_DIR}/examples/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT cncfs)

set(cncfs_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/cncfs)
install(EXPORT cncfsTargets NAMESPACE cncfs:: DESTINATION ${cncfs_cmake_dir} COMPONENT libcncfs-dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/cncfsConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/cncfsConfig.cmake
                              INSTALL_DESTINATION ${cncfs_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cncfsConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cncfsConfig.cmake ${PROJECT_BINARY_DIR}/cncfsConfigVersion.cmake
        DESTINATION ${cncfs_cmake_dir} COMPONENT libcncfs-dev)

# The pkg-config file. Installed into /usr it names its directories as they are, so that pkg-config
# leaves out the ones the compiler searches anyway and prints plain paths for the others. Under any
# other prefix it finds the prefix from where it lies itself, so that the installed tree can be
# moved, or installed with another --prefix than the one configured. Which of the two is installed
# is decided by the prefix of the install, not of the configuration.
function(cncfs_pc_file output prefix)
  set(cncfs_pc_PREFIX "${prefix}")
  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      set(cncfs_pc_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(cncfs_pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/cncfs.pc.in ${output} @ONLY)
endfunction()
file(RELATIVE_PATH cncfs_pc_up ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" cncfs_pc_up "${cncfs_pc_up}")
cncfs_pc_file(${PROJECT_BINARY_DIR}/pkgconfig/relocatable/cncfs.pc "\${pcfiledir}/${cncfs_pc_up}")
cncfs_pc_file(${PROJECT_BINARY_DIR}/pkgconfig/usr/cncfs.pc /usr)
set(cncfs_pc ${PROJECT_BINARY_DIR}/pkgconfig/cncfs.pc)
install(CODE "string(REGEX REPLACE \"(.)/+$\" \"\\\\1\" cncfs_pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
              if(cncfs_pc_prefix STREQUAL \"/usr\")
                set(cncfs_pc_kind usr)
              else()
                set(cncfs_pc_kind relocatable)
              endif()
              configure_file(\"${PROJECT_BINARY_DIR}/pkgconfig/\${cncfs_pc_kind}/cncfs.pc\"
                             \"${cncfs_pc}\" COPYONLY)"
        COMPONENT libcncfs-dev)
install(FILES ${cncfs_pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT libcncfs-dev)
