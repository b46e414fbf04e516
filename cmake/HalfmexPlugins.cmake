# halfmex_add_plugin(name): the deliverable `name` for our stand-in host,
# from mex/name.cpp and the core. Its one export is mexFunction.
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

function(halfmex_add_plugin name)
  add_library(${name} MODULE ${PROJECT_SOURCE_DIR}/mex/${name}.cpp)
  target_link_libraries(${name} PRIVATE packed_core mx mex)
  target_compile_options(${name} PRIVATE ${HALFMEX_STRICT_WARNINGS})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ${HALFMEX_MEX_SUFFIX}
                        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins)
  halfmex_export_only_mexfunction(${name})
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
