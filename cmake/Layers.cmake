# The layer rule, stated once. The build reads it three times: it makes one
# library per layer from it (each linking the level below), checks every
# include of the sources and tests against it (cmake/CheckLayerIncludes.cmake)
# and links each layer on its own with --no-undefined, so that an include or
# a call upwards fails the build (cmake/LayerFence.cmake).

# Levels from the bottom. A layer includes and calls only layers on lower
# levels; layers on one level (the windows) use none of each other.
set(MARBELIN_LEVELS
  platform            # Linux calls only, nothing of the project
  rtl                 # portable class library: errors, INI files, codecs, port codes
  "serial phonebook"  # the port component; the phone book (entries, readers, number search)
  records             # the readers of the received records: lines into call events
  logger              # the logger core: received data, calls file, settings, the run's parts wired
  ui                  # what the windows share: message boxes, guard, icons, help
  "setup calls about notify" # the windows and the call notifier
  shell)              # the program: application object, tray form, wiring

# The folders of each layer; a test folder tests/<folder> belongs to the
# layer of <folder>, and tests/support, which every test may use, sits on
# the lowest level.
set(MARBELIN_FOLDERS_platform platform)
set(MARBELIN_FOLDERS_rtl rtl)
set(MARBELIN_FOLDERS_serial serial)
set(MARBELIN_FOLDERS_phonebook phonebook)
set(MARBELIN_FOLDERS_records records)
set(MARBELIN_FOLDERS_logger logger)
set(MARBELIN_FOLDERS_ui ui)
set(MARBELIN_FOLDERS_setup setup)
set(MARBELIN_FOLDERS_calls calls)
set(MARBELIN_FOLDERS_about about)
set(MARBELIN_FOLDERS_notify notify)
set(MARBELIN_FOLDERS_shell shell)

set(MARBELIN_LAYER_RULE
  "layers include and call only downwards: platform < rtl < serial, phonebook (neither uses the other) < records < logger < ui < windows (setup, calls, about, notify: none uses another) < shell, and platform includes nothing of the project (cmake/Layers.cmake)")

# All layers, bottom to top.
function(marbelin_all_layers out)
  set(layers "")
  foreach(level IN LISTS MARBELIN_LEVELS)
    string(REPLACE " " ";" level "${level}")
    list(APPEND layers ${level})
  endforeach()
  set(${out} ${layers} PARENT_SCOPE)
endfunction()

# The level of a layer: 0 for platform, counting upwards.
function(marbelin_level_of layer out)
  set(index 0)
  foreach(level IN LISTS MARBELIN_LEVELS)
    string(REPLACE " " ";" level "${level}")
    if(layer IN_LIST level)
      set(${out} ${index} PARENT_SCOPE)
      return()
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  message(FATAL_ERROR "no layer '${layer}' in cmake/Layers.cmake")
endfunction()

# The layers on the level right below a layer (empty for platform).
function(marbelin_layers_below layer out)
  marbelin_level_of(${layer} level)
  set(below "")
  if(level GREATER 0)
    math(EXPR index "${level} - 1")
    list(GET MARBELIN_LEVELS ${index} below)
    string(REPLACE " " ";" below "${below}")
  endif()
  set(${out} ${below} PARENT_SCOPE)
endfunction()

# The layer a source folder belongs to, or empty when it belongs to none.
function(marbelin_layer_of_folder folder out)
  marbelin_all_layers(layers)
  foreach(layer IN LISTS layers)
    if(folder IN_LIST MARBELIN_FOLDERS_${layer})
      set(${out} ${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()
