# cmake -DWORK_DIR=... -DSOURCE_DIR=... -DHALFMEX_DIR=... -DCXX=... -P run.cmake
# Builds and installs the library into WORK_DIR/prefix as the README says
# (no tests, so no GoogleTest), builds the consumer against it, then builds
# it again with halfmex as a subproject; runs both.
file(REMOVE_RECURSE ${WORK_DIR})
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}\n${out}")
  endif()
endfunction()
step(${CMAKE_COMMAND} -S ${HALFMEX_DIR} -B ${WORK_DIR}/library -DCMAKE_CXX_COMPILER=${CXX}
     -DHALFMEX_TESTS=OFF -DHALFMEX_OCTAVE=OFF -DHALFMEX_MATLAB=OFF)
step(${CMAKE_COMMAND} --build ${WORK_DIR}/library)
step(${CMAKE_COMMAND} --install ${WORK_DIR}/library --prefix ${WORK_DIR}/prefix)
foreach(mode installed subproject)
  set(args -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix)
  if(mode STREQUAL subproject)
    set(args -DHALFMEX_SOURCE_DIR=${HALFMEX_DIR})
  endif()
  step(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/${mode} -DCMAKE_CXX_COMPILER=${CXX}
       -DCMAKE_BUILD_TYPE=Release ${args})
  step(${CMAKE_COMMAND} --build ${WORK_DIR}/${mode})
  step(${WORK_DIR}/${mode}/consumer)
endforeach()
message(STATUS "consumer built against ${WORK_DIR}/prefix and as a subproject, and ran")
