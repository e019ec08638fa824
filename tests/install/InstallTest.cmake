# Installs the build tree BUILD (with the cncfs command when TOOL is true) into a fresh prefix,
# then builds and runs the consumer program against it twice: through find_package and through
# pkg-config, and moves the prefix to see that pkg-config follows it. C_COMPILER, C_FLAGS and
# LINK_FLAGS are those of the build, so that a sanitizer build links its runtime the same way.
set(work ${BUILD}/install-test)
file(REMOVE_RECURSE ${work})
set(prefix ${work}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(failed)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

function(check_listing)
  if(NOT output MATCHES "[{][0-9A-F-]+[}] /nckfs/_N_MPF_DIR\n")
    message(FATAL_ERROR "unexpected listing:\n${output}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
set(installed include/cncfs.h lib/libcncfs.so lib/pkgconfig/cncfs.pc lib/cmake/cncfs/cncfsConfig.cmake)
if(TOOL)
  list(APPEND installed bin/cncfs)
endif()
foreach(file IN LISTS installed)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# find_package
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${work}/cmake -G Ninja -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
run(${CMAKE_COMMAND} --build ${work}/cmake)
run(${work}/cmake/consumer ${EXAMPLE})
check_listing()

# pkg-config
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(pkg-config --cflags --libs cncfs)
separate_arguments(pc_flags UNIX_COMMAND "${output}")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS} ${LINK_FLAGS}")
run(${C_COMPILER} ${c_flags} ${SOURCE}/consumer.c ${pc_flags} -Wl,-rpath,${prefix}/lib
    -o ${work}/consumer-pc)
run(${work}/consumer-pc ${EXAMPLE})
check_listing()

# Under a prefix other than /usr the pkg-config file finds the prefix from where it lies: the
# installed tree may be moved, and the flags then name the place it was moved to.
file(READ ${prefix}/lib/pkgconfig/cncfs.pc pc_text)
if(NOT pc_text MATCHES "(^|\n)prefix=\\\${pcfiledir}/")
  message(FATAL_ERROR "the pkg-config file of ${prefix} is not relocatable:\n${pc_text}")
endif()
set(moved ${work}/moved)
file(RENAME ${prefix} ${moved})
set(ENV{PKG_CONFIG_PATH} ${moved}/lib/pkgconfig)
run(pkg-config --cflags-only-I cncfs)
string(REGEX REPLACE "^-I([^ \n]*).*" "\\1" include_dir "${output}")
run(pkg-config --libs-only-L cncfs)
string(REGEX REPLACE "^-L([^ \n]*).*" "\\1" lib_dir "${output}")
file(REAL_PATH "${include_dir}" include_dir)
file(REAL_PATH "${lib_dir}" lib_dir)
file(REAL_PATH "${moved}" moved)
if(NOT include_dir STREQUAL "${moved}/include" OR NOT lib_dir STREQUAL "${moved}/lib")
  message(FATAL_ERROR "pkg-config names ${include_dir} and ${lib_dir} after the move to ${moved}")
endif()
