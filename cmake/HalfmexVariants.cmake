# halfmex_variant_sources(VAR): the source files in core/ of every variant
# of core/variants.def, the one list of them, in its order. Each source
# compiles its variant only where the build has it, so every build takes
# them all.
function(halfmex_variant_sources var)
  set(list ${PROJECT_SOURCE_DIR}/core/variants.def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
  file(STRINGS ${list} lines REGEX "^HALFMEX_VARIANT\\(")
  set(sources "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^HALFMEX_VARIANT\\([^,]+, *[^,]+, *([^,]+),")
      message(FATAL_ERROR "core/variants.def: cannot read the source of: ${line}")
    endif()
    list(APPEND sources ${PROJECT_SOURCE_DIR}/core/${CMAKE_MATCH_1})
  endforeach()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()
