# Script run by the install.consumer test.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "command failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${MAIN_BUILD_DIR} --prefix ${prefix})

set(consumer_flags "")
if(SANITIZE)
  set(consumer_flags "-fsanitize=address,undefined")
endif()

run(${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${WORK_DIR}/build
  -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${consumer_flags}"
  -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer)
if(NOT last_output MATCHES "consumer ok")
  message(FATAL_ERROR "consumer printed: ${last_output}")
endif()
message(STATUS "find_package consumer: ${last_output}")
run(${WORK_DIR}/build/linked)
if(NOT last_output MATCHES "linked ok")
  message(FATAL_ERROR "the consumer linking the sprite module printed: ${last_output}")
endif()

find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig:${prefix}/lib/x86_64-linux-gnu/pkgconfig")
  run(${PKG_CONFIG} --cflags --libs PallasCore)
  string(STRIP "${last_output}" pc_flags)
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  file(GLOB_RECURSE libdir_probe ${prefix}/*/libPallasCore.so)
  list(GET libdir_probe 0 lib_file)
  get_filename_component(lib_dir ${lib_file} DIRECTORY)
  run(${PKG_CONFIG} --variable=spritesmodule PallasCore)
  string(STRIP "${last_output}" sprites_module)
  run(${CXX_COMPILER} -std=c++17 ${consumer_flags} ${CONSUMER_SOURCE_DIR}/main.cpp ${pc_flags}
    "-DPL_SPRITES_MODULE=\"${sprites_module}\""
    -Wl,-rpath,${lib_dir} -o ${WORK_DIR}/consumer_pc)
  run(${WORK_DIR}/consumer_pc)
  if(NOT last_output MATCHES "consumer ok")
    message(FATAL_ERROR "pkg-config consumer printed: ${last_output}")
  endif()
  message(STATUS "pkg-config consumer: ${last_output}")
  # Linking the sprite module: its own pkg-config file brings PallasCore too.
  run(${PKG_CONFIG} --cflags --libs PallasSprites)
  string(STRIP "${last_output}" pc_flags)
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  run(${CXX_COMPILER} -std=c++17 ${consumer_flags} ${CONSUMER_SOURCE_DIR}/linked.cpp ${pc_flags}
    -Wl,-rpath,${lib_dir} -o ${WORK_DIR}/linked_pc)
  run(${WORK_DIR}/linked_pc)
  if(NOT last_output MATCHES "linked ok")
    message(FATAL_ERROR "pkg-config PallasSprites consumer printed: ${last_output}")
  endif()
  message(STATUS "pkg-config PallasSprites consumer: ${last_output}")
endif()
