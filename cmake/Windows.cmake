# What the 32-bit Windows build adds to the library and the command, and installs besides them, so
# that `cmake --install` of it gives the tree of the Windows archive (scripts/package.sh windows):
#   - version information in cncfs.dll and cncfs.exe, which Windows shows in the file's properties;
#   - lib/cncfs.def, the module-definition file that fixes the DLL's exports and ordinals;
#   - lib/cncfs.lib, an import library for the Microsoft linker, made from that file with
#     llvm-dlltool (lib/libcncfs.dll.a, MinGW's, comes from the DLL's own link);
#   - share/doc/cncfs: README.md, LICENSE.txt and the manual page as plain text (the examples are
#     installed for every system, cmake/Install.cmake).
enable_language(RC)

# The copyright line of the licence, for the version information.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE cncfs_copyright REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT cncfs_copyright)
  message(FATAL_ERROR "LICENSE has no Copyright line")
endif()

# Adds the version resource of target, the file name it is installed as, to its sources. type is
# the resource's file type: VFT_DLL or VFT_APP.
function(cncfs_version_resource target file description type)
  set(CNCFS_RC_FILE ${file})
  set(CNCFS_RC_DESCRIPTION ${description})
  set(CNCFS_RC_TYPE ${type})
  get_filename_component(CNCFS_RC_NAME ${file} NAME_WE)
  set(CNCFS_RC_COPYRIGHT ${cncfs_copyright})
  set(resource ${PROJECT_BINARY_DIR}/resources/${target}.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/cncfs.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()

cncfs_version_resource(cncfs cncfs.dll "File systems of CNC controllers: the library" VFT_DLL)
if(TARGET cncfs_tool)
  cncfs_version_resource(cncfs_tool cncfs.exe "File systems of CNC controllers: the command"
                         VFT_APP)
endif()

# The import library for the Microsoft linker. llvm-dlltool writes the short import members that
# the Microsoft tools write themselves; for the 32-bit target it gives each name the leading
# underscore of a cdecl function in C and imports it by its plain name, as the DLL exports it.
set(cncfs_def ${PROJECT_BINARY_DIR}/src/api/cncfs.def)
set(cncfs_windows_files "")
set(cncfs_lib ${PROJECT_BINARY_DIR}/src/api/cncfs.lib)
find_program(CNCFS_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14
             DOC "llvm-dlltool, which makes the import library for the Microsoft linker")
if(CNCFS_LLVM_DLLTOOL)
  add_custom_command(OUTPUT ${cncfs_lib}
                     COMMAND ${CNCFS_LLVM_DLLTOOL} -m i386 -d ${cncfs_def} -l ${cncfs_lib}
                     DEPENDS ${cncfs_def}
                     COMMENT "Making cncfs.lib, the import library for the Microsoft linker"
                     VERBATIM)
  set(cncfs_windows_files ${cncfs_lib})
  install(FILES ${cncfs_lib} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libcncfs-dev)
else()
  message(WARNING "no llvm-dlltool (Debian's llvm): cncfs.lib, the import library for the "
                  "Microsoft linker, is not made (scripts/setup.sh windows installs it)")
endif()
install(FILES ${cncfs_def} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT libcncfs-dev)

# The documents, under the names Windows opens with a text editor; the manual page as plain text
# (groff's ASCII device without its overstriking), for a system without man.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT cncfs)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME LICENSE.txt COMPONENT cncfs)
find_program(CNCFS_GROFF groff DOC "groff, which renders the manual page as text")
if(CNCFS_GROFF)
  set(cncfs_man_text ${PROJECT_BINARY_DIR}/packaging/cncfs.1.txt)
  add_custom_command(OUTPUT ${cncfs_man_text}
                     COMMAND ${CNCFS_GROFF} -man -Tascii -P -bcou
                             ${PROJECT_SOURCE_DIR}/packaging/cncfs.1 > ${cncfs_man_text}
                     DEPENDS ${PROJECT_SOURCE_DIR}/packaging/cncfs.1
                     COMMENT "Rendering the manual page as text")
  list(APPEND cncfs_windows_files ${cncfs_man_text})
  install(FILES ${cncfs_man_text} DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT cncfs)
else()
  message(WARNING "no groff: the manual page is not rendered as text (scripts/setup.sh windows "
                  "installs it)")
endif()

# The files installed besides the DLL and the command that the build makes.
add_custom_target(cncfs_windows_files ALL DEPENDS ${cncfs_windows_files})
