# halfmex_add_plugin(name): the deliverable `name` for our stand-in host,
# from mex/name.cpp and the core, as target halfmex_name. Its one export is
# mexFunction.
if(WIN32)
  set(HALFMEX_MEX_SUFFIX .mexw32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(HALFMEX_MEX_SUFFIX .mexw64)
  endif()
elseif(APPLE)
  set(HALFMEX_MEX_SUFFIX .mexmaci64)
else()
  set(HALFMEX_MEX_SUFFIX .mexa64)
endif()

# halfmex_add_plugin(name INTERLEAVED) builds the same gateway against the
# interleaved-complex API instead, as target halfmex_name_interleaved in
# plugins/interleaved; halfmex_add_plugin(name COMPAT32) with 32-bit mwSize
# against the host built so, as target halfmex_name_compat32 in
# plugins/compat32.
function(halfmex_add_plugin name)
  cmake_parse_arguments(P "INTERLEAVED;COMPAT32" "" "" ${ARGN})
  set(target halfmex_${name})
  set(dir ${PROJECT_BINARY_DIR}/plugins)
  set(host halfmex_mx halfmex_mex)
  if(P_INTERLEAVED)
    set(target halfmex_${name}_interleaved)
    set(dir ${dir}/interleaved)
  elseif(P_COMPAT32)
    set(target halfmex_${name}_compat32)
    set(dir ${dir}/compat32)
    set(host halfmex_mx_compat32 halfmex_mex_compat32)
  endif()
  add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/mex/${name}.cpp)
  target_link_libraries(${target} PRIVATE halfmex_gateway ${host})
  target_compile_options(${target} PRIVATE ${HALFMEX_STRICT_WARNINGS})
  if(P_INTERLEAVED)
    target_compile_definitions(${target} PRIVATE MX_HAS_INTERLEAVED_COMPLEX=1)
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} PREFIX ""
                        SUFFIX ${HALFMEX_MEX_SUFFIX} LIBRARY_OUTPUT_DIRECTORY ${dir})
  halfmex_export_only_mexfunction(${target})
endfunction()

# Hides everything but mexFunction: a version script on ELF, a
# module-definition file on Windows; MinGW also links its runtime in, so
# the DLL needs no MinGW DLL beside it.
function(halfmex_export_only_mexfunction target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/mexFunction.def)
    if(MINGW)
      target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -static)
    endif()
  elseif(NOT APPLE)
    target_link_options(${target} PRIVATE
                        -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/mexFunction.map)
  endif()
endfunction()
