# Debian packages, made by `cpack -G DEB` in a build configured with CMAKE_INSTALL_PREFIX=/usr (the
# package preset; scripts/package.sh):
#   libcncfs0     the shared library libcncfs.so.0 (named after its SONAME);
#   libcncfs-dev  the header, the libcncfs.so link, the CMake package and the pkg-config file;
#   cncfs         the command, its manual page, its bash completion and the examples;
#   python3-cncfs the Python module, in Debian's dist-packages.
# The manual page and the completion are installed by `cmake --install` too; each package's
# copyright and changelog files only into the packages.

# The manual page and the changelogs are compressed as man-db and Debian expect them (-n: no name or
# time stamp, so the same source gives the same bytes) when they are installed, not by a build
# target: an install then needs no more built than the library and the command, whichever targets
# were built before it.
function(cncfs_install_gzipped source output)
  install(CODE "execute_process(COMMAND gzip -9 -n -c \"${source}\"
                                OUTPUT_FILE \"${output}\" RESULT_VARIABLE failed)
                if(failed)
                  message(FATAL_ERROR \"cannot compress ${source} into ${output}\")
                endif()"
          ${ARGN})
endfunction()

set(cncfs_man ${PROJECT_BINARY_DIR}/packaging/cncfs.1.gz)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/packaging)
cncfs_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/cncfs.1 ${cncfs_man} COMPONENT cncfs)
install(FILES ${cncfs_man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cncfs)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/cncfs.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME cncfs
        COMPONENT cncfs)

# The changelog of a native package is /usr/share/doc/<package>/changelog.gz.
set(cncfs_changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
set(cncfs_packages libcncfs0 libcncfs-dev cncfs python3-cncfs)
foreach(package IN LISTS cncfs_packages)
  cncfs_install_gzipped(${PROJECT_SOURCE_DIR}/packaging/changelog ${cncfs_changelog}
                        COMPONENT ${package} EXCLUDE_FROM_ALL)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${cncfs_changelog}
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${package}
          EXCLUDE_FROM_ALL)
endforeach()

# The Python package, only into python3-cncfs: the module where Debian's python3 finds the modules
# of packages, and its metadata, so that pip and importlib.metadata know it. (`pip install
# ./bindings/python` installs it anywhere else.)
set(cncfs_python_dir lib/python3/dist-packages)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/bindings/python/src/cncfs DESTINATION ${cncfs_python_dir}
        COMPONENT python3-cncfs EXCLUDE_FROM_ALL PATTERN __pycache__ EXCLUDE PATTERN *.pyc EXCLUDE)
set(cncfs_python_info ${PROJECT_BINARY_DIR}/python/cncfs-${PROJECT_VERSION}.dist-info)
file(WRITE ${cncfs_python_info}/METADATA
     "Metadata-Version: 2.1\n"
     "Name: cncfs\n"
     "Version: ${PROJECT_VERSION}\n"
     "Summary: What the file system of a CNC controller looks like: the cncfs library for Python\n"
     "License: MIT\n"
     "Requires-Python: >=3.8\n")
file(WRITE ${cncfs_python_info}/INSTALLER "dpkg\n")
install(DIRECTORY ${cncfs_python_info} DESTINATION ${cncfs_python_dir} COMPONENT python3-cncfs
        EXCLUDE_FROM_ALL)

# dpkg-shlibdeps computes the command's dependency on libcncfs0 from a shlibs file. The library is
# not installed on the build machine, so it is given to dpkg-shlibdeps as a private directory that
# lies in a package root of its own: shlibdeps/lib holds a link to the built library, and
# shlibdeps/DEBIAN/shlibs the same line as the shlibs file of libcncfs0.
set(cncfs_shlibs_root ${PROJECT_BINARY_DIR}/shlibdeps)
set(cncfs_shlibs_line
    "libcncfs ${PROJECT_VERSION_MAJOR} libcncfs0 (>= ${PROJECT_VERSION})")
file(WRITE ${cncfs_shlibs_root}/DEBIAN/shlibs "${cncfs_shlibs_line}\n")
file(MAKE_DIRECTORY ${cncfs_shlibs_root}/lib)
add_custom_target(cncfs_shlibs_link ALL
                  COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_SONAME_FILE:cncfs>
                          ${cncfs_shlibs_root}/lib/$<TARGET_SONAME_FILE_NAME:cncfs>
                  DEPENDS cncfs VERBATIM)

set(CPACK_PACKAGE_NAME cncfs)
set(CPACK_PACKAGE_VENDOR "cncfs developers")
set(CPACK_PACKAGE_CONTACT "cncfs developers <cncfs@cncfs.localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_OUTPUT_FILE_PREFIX .)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${cncfs_packages})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "cncfs developers <cncfs@cncfs.localhost>")
set(CPACK_DEBIAN_PACKAGE_SOURCE cncfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${cncfs_shlibs_root}/lib)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

# Each description is a synopsis line, then the long text in lines of at most 80 characters;
# CPack indents it and turns the empty lines into the " ." of a control file. The summary is
# cleared so that CPack puts no line before the synopsis.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
string(CONCAT cncfs_long_description
       "cncfs tells its callers what the file system of a CNC machine-tool controller\n"
       "looks like: from a description of the controller's logical file system (XML\n"
       "text or its binary .kvx form) and a drive-map file, which directories,\n"
       "containers and files a user of a given access level may see, and where each\n"
       "of them really lives on the controller.\n\n")

set(CPACK_DEBIAN_LIBCNCFS0_PACKAGE_NAME libcncfs0)
set(CPACK_DEBIAN_LIBCNCFS0_PACKAGE_SECTION libs)
# The loader's cache is refreshed through the ldconfig trigger, as Debian's libraries do it.
set(CPACK_DEBIAN_LIBCNCFS0_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/libcncfs0/triggers)
string(CONCAT CPACK_COMPONENT_LIBCNCFS0_DESCRIPTION
       "file systems of CNC controllers - shared library\n" ${cncfs_long_description}
       "This package holds the shared library, whose interface is six plain C\n"
       "functions.")

set(CPACK_DEBIAN_LIBCNCFS-DEV_PACKAGE_NAME libcncfs-dev)
set(CPACK_DEBIAN_LIBCNCFS-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBCNCFS-DEV_PACKAGE_DEPENDS "libcncfs0 (= ${PROJECT_VERSION})")
string(CONCAT CPACK_COMPONENT_LIBCNCFS-DEV_DESCRIPTION
       "file systems of CNC controllers - development files\n" ${cncfs_long_description}
       "This package holds what programs using the library are built with: the C\n"
       "header cncfs.h, the libcncfs.so link, the CMake package (find_package(cncfs)\n"
       "gives the target cncfs::cncfs) and the pkg-config file cncfs.pc.")

set(CPACK_DEBIAN_CNCFS_PACKAGE_NAME cncfs)
set(CPACK_DEBIAN_CNCFS_PACKAGE_SECTION utils)
string(CONCAT CPACK_COMPONENT_CNCFS_DESCRIPTION
       "file systems of CNC controllers - command-line tool\n" ${cncfs_long_description}
       "This package holds the cncfs command, which lists what a user of a given\n"
       "access level sees, checks descriptions, writes their binary form, and writes\n"
       "and shows drive-map files.")

# Pure Python: one package for every architecture. It needs the library, which it opens by its
# SONAME through the system's loader.
set(CPACK_DEBIAN_PYTHON3-CNCFS_PACKAGE_NAME python3-cncfs)
set(CPACK_DEBIAN_PYTHON3-CNCFS_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON3-CNCFS_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON3-CNCFS_PACKAGE_DEPENDS "python3:any, libcncfs0 (>= ${PROJECT_VERSION})")
string(CONCAT CPACK_COMPONENT_PYTHON3-CNCFS_DESCRIPTION
       "file systems of CNC controllers - Python 3 module\n" ${cncfs_long_description}
       "This package holds the Python module cncfs, which loads descriptions, sets the\n"
       "access level and lists elements through the shared library, with ctypes.")

include(CPack)
