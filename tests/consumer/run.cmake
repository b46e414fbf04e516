# cmake -DWORK_DIR=... -DSOURCE_DIR=... -DHALFMEX_DIR=... -DCXX=... [-DLAUNCHER=...] -P run.cmake
# Builds and installs the library into WORK_DIR/prefix as the README says
# (no tests, so no GoogleTest), builds the consumer against it, then builds
# it again with halfmex as a subproject in a parent that sets no build
# type, where the core must still be optimised and say so; runs both.
file(REMOVE_RECURSE ${WORK_DIR})
function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}\n${out}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()
# Compiles through the calling build's launcher (ccache), if it has one.
set(launcher "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}")
step(${CMAKE_COMMAND} -S ${HALFMEX_DIR} -B ${WORK_DIR}/library -DCMAKE_CXX_COMPILER=${CXX} ${launcher}
     -DHALFMEX_TESTS=OFF -DHALFMEX_OCTAVE=OFF -DHALFMEX_MATLAB=OFF)
step(${CMAKE_COMMAND} --build ${WORK_DIR}/library)
step(${CMAKE_COMMAND} --install ${WORK_DIR}/library --prefix ${WORK_DIR}/prefix)
foreach(mode installed subproject)
  set(args -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DCMAKE_BUILD_TYPE=Release)
  if(mode STREQUAL subproject)
    set(args -DHALFMEX_SOURCE_DIR=${HALFMEX_DIR} -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
  endif()
  step(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/${mode} -DCMAKE_CXX_COMPILER=${CXX} ${launcher}
       ${args})
  if(mode STREQUAL subproject)
    if(NOT step_output MATCHES "halfmex_core is optimised on its own")
      message(FATAL_ERROR "the subproject's configure step does not say how the core is built:\n"
                          "${step_output}")
    endif()
    # Every core source is compiled optimised; the parent's own are not.
    file(READ ${WORK_DIR}/${mode}/compile_commands.json commands)
    string(REGEX MATCHALL "\"command\": \"[^\"]*\"" commands "${commands}")
    set(core 0)
    foreach(command IN LISTS commands)
      if(command MATCHES "/core/[a-z_0-9]+\\.cpp")
        math(EXPR core "${core} + 1")
        if(NOT command MATCHES " -O2 ")
          message(FATAL_ERROR "a core source without optimisation: ${command}")
        endif()
      elseif(command MATCHES "main\\.cpp" AND command MATCHES " -O")
        message(FATAL_ERROR "the parent's own source got an optimisation level: ${command}")
      endif()
    endforeach()
    if(core EQUAL 0)
      message(FATAL_ERROR "no core sources in ${WORK_DIR}/${mode}/compile_commands.json")
    endif()
  endif()
  step(${CMAKE_COMMAND} --build ${WORK_DIR}/${mode})
  step(${WORK_DIR}/${mode}/consumer)
endforeach()
message(STATUS "consumer built against ${WORK_DIR}/prefix and as a subproject without a build "
               "type (${core} core sources at -O2), and ran")
