# The layer libraries and the fence around them, both made from the rule in
# Layers.cmake:
# - layer_includes checks every include of the layer folders and their tests
#   (CheckLayerIncludes.cmake); every layer library depends on it, so the
#   build stops before compiling when an include points upwards or sideways;
# - each layer is linked once more on its own, as a shared library of its
#   objects over the layers below it with --no-undefined, so that a call
#   into a higher layer fails to link (scripts/layer-link-check.sh names the
#   rule then). These libraries only check; nothing uses them, but each
#   layer's library waits for its check, so no target builds past a breach.
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# The objects go into shared libraries: every library is position-independent
# (and the program a PIE).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

set(MARBELIN_INCLUDE_CHECK_GLOBS "")
marbelin_all_layers(_marbelin_layers)
foreach(_layer IN LISTS _marbelin_layers)
  foreach(_folder IN LISTS MARBELIN_FOLDERS_${_layer})
    list(APPEND MARBELIN_INCLUDE_CHECK_GLOBS
      ${CMAKE_SOURCE_DIR}/${_folder}/*.cpp ${CMAKE_SOURCE_DIR}/${_folder}/*.h
      ${CMAKE_SOURCE_DIR}/tests/${_folder}/*.cpp ${CMAKE_SOURCE_DIR}/tests/${_folder}/*.h)
  endforeach()
endforeach()
file(GLOB _checked_files CONFIGURE_DEPENDS ${MARBELIN_INCLUDE_CHECK_GLOBS}
  ${CMAKE_SOURCE_DIR}/tests/support/*.cpp ${CMAKE_SOURCE_DIR}/tests/support/*.h)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/layer_includes.stamp
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DSTAMP=${CMAKE_BINARY_DIR}/layer_includes.stamp
    -P ${CMAKE_CURRENT_LIST_DIR}/CheckLayerIncludes.cmake
  DEPENDS ${_checked_files} ${CMAKE_CURRENT_LIST_DIR}/Layers.cmake
    ${CMAKE_CURRENT_LIST_DIR}/CheckLayerIncludes.cmake
  COMMENT "Checking the includes against the layer rule"
  VERBATIM)
add_custom_target(layer_includes DEPENDS ${CMAKE_BINARY_DIR}/layer_includes.stamp)

# marbelin_layer(<layer> [EXTRA files...] [LIBS libraries...])
# The library marbelin_<layer> of the layer's folders (and EXTRA files such as
# forms), linking the layers on the level right below it and LIBS, and its
# link check marbelin_<layer>_fence. The sources compile once, into
# marbelin_<layer>_objects; the library is archived from them only after the
# check has linked, so every target that uses a layer, whichever is built
# (the program alone, one test), has its fence checked first.
function(marbelin_layer name)
  cmake_parse_arguments(LAYER "" "" "EXTRA;LIBS" ${ARGN})
  set(sources ${LAYER_EXTRA})
  foreach(folder IN LISTS MARBELIN_FOLDERS_${name})
    file(GLOB folder_sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    list(APPEND sources ${folder_sources})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/shell/main\\.cpp$")
  marbelin_layers_below(${name} below)
  list(TRANSFORM below PREPEND marbelin_)

  add_library(marbelin_${name}_objects OBJECT ${sources})
  target_include_directories(marbelin_${name}_objects PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(marbelin_${name}_objects PUBLIC ${below} ${LAYER_LIBS})
  add_dependencies(marbelin_${name}_objects layer_includes)

  add_library(marbelin_${name}_fence SHARED $<TARGET_OBJECTS:marbelin_${name}_objects>)
  target_link_libraries(marbelin_${name}_fence PRIVATE ${below} ${LAYER_LIBS})
  target_link_options(marbelin_${name}_fence PRIVATE LINKER:--no-undefined)
  set_target_properties(marbelin_${name}_fence PROPERTIES
    LINKER_LANGUAGE CXX
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fence
    AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
    CXX_LINKER_LAUNCHER "${CMAKE_SOURCE_DIR}/scripts/layer-link-check.sh;${name};${MARBELIN_LAYER_RULE}")

  add_library(marbelin_${name} STATIC $<TARGET_OBJECTS:marbelin_${name}_objects>)
  target_include_directories(marbelin_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(marbelin_${name} PUBLIC ${below} ${LAYER_LIBS})
  set_target_properties(marbelin_${name} PROPERTIES
    LINKER_LANGUAGE CXX AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  add_dependencies(marbelin_${name} marbelin_${name}_fence)
endfunction()
