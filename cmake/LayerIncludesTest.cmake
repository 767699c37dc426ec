# The include check on small planted trees: a tree that keeps the layer rule
# passes, and each kind of breach fails with the rule and the offending
# include named.  cmake -DWORK_DIR=<empty folder of the test's own> -P ...
cmake_minimum_required(VERSION 3.25)
if(NOT WORK_DIR)
  message(FATAL_ERROR "LayerIncludesTest: WORK_DIR is not set")
endif()
set(checker ${CMAKE_CURRENT_LIST_DIR}/CheckLayerIncludes.cmake)

# Writes a tree of the given "path|line" files and runs the checker on it.
function(check_tree out_result out_output)
  file(REMOVE_RECURSE ${WORK_DIR}/tree)
  foreach(entry IN LISTS ARGN)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 path)
    list(GET parts 1 line)
    file(APPEND ${WORK_DIR}/tree/${path} "${line}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR}/tree -P ${checker}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

set(failures "")

# Downward, own-layer, neighbour and system includes, and the tests' support.
set(keeping
  "platform/Files.h|#include <unistd.h>"
  "rtl/IniFile.cpp|#include \"platform/Files.h\""
  "rtl/IniFile.cpp|#include \"IniFile.h\""
  "logger/Settings.cpp|#include \"serial/uComPort.h\""
  "logger/Settings.cpp|#include <QString>"
  "logger/LoggerCore.h|#include \"phonebook/PhoneBookFile.h\""
  "phonebook/PhoneBook.cpp|#include \"rtl/Cp1252.h\""
  "calls/MemoFrm.cpp|#  include \"ui/Messages.h\""
  "shell/uMain.cpp|#include \"calls/MemoFrm.h\""
  "shell/uMain.cpp|#include \"about/aboutdlg.h\""
  "tests/calls/MemoTest.cpp|#include \"calls/MemoFrm.h\""
  "tests/calls/MemoTest.cpp|#include \"tests/support/Files.h\""
  "tests/support/Files.cpp|#include \"platform/Files.h\"")
check_tree(result output ${keeping})
if(NOT result EQUAL 0)
  list(APPEND failures "a tree that keeps the rule failed:\n${output}")
endif()

# Each breach: the planted file and line, and what the message must name.
set(breaches
  "rtl/IntegerText.cpp|#include \"logger/CallsFile.h\"|rtl/IntegerText.cpp includes \"logger/CallsFile.h\": the layer 'logger' above 'rtl'"
  "rtl/IntegerText.cpp|#include \"../logger/CallsFile.h\"|includes \"logger/CallsFile.h\": the layer 'logger' above 'rtl'"
  "platform/Files.cpp|#include <rtl/Errors.h>|platform/Files.cpp includes \"rtl/Errors.h\": the layer 'rtl' above 'platform'"
  "calls/MemoFrm.cpp|#include \"about/aboutdlg.h\"|the layer 'about' beside 'calls'"
  "ui/Messages.cpp|#include \"setup/uComdlg.h\"|the layer 'setup' above 'ui'"
  "serial/uComPort.cpp|#include \"phonebook/PhoneBook.h\"|serial/uComPort.cpp includes \"phonebook/PhoneBook.h\": the layer 'phonebook' beside 'serial'"
  "phonebook/PhoneBook.cpp|#include \"logger/Settings.h\"|the layer 'logger' above 'phonebook'"
  "serial/uComPort.cpp|#include \"tests/support/PtyPair.h\"|the tests' support library"
  "tests/calls/MemoTest.cpp|#include \"shell/uMain.h\"|tests/calls/MemoTest.cpp includes \"shell/uMain.h\": the layer 'shell' above 'calls'"
  "tests/rtl/IniTest.cpp|#include \"tests/logger/Fixture.h\"|a test folder"
  "tests/support/Files.cpp|#include \"rtl/Errors.h\"|the layer 'rtl' above 'platform'")
foreach(breach IN LISTS breaches)
  string(REPLACE "|" ";" parts "${breach}")
  list(GET parts 0 path)
  list(GET parts 1 line)
  list(GET parts 2 expected)
  check_tree(result output ${keeping} "${path}|${line}")
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
  string(FIND "${flat}" "${expected}" named)
  string(FIND "${flat}" "rule: layers include and call only downwards" rule_named)
  if(result EQUAL 0 OR named EQUAL -1 OR rule_named EQUAL -1)
    list(APPEND failures "${path}: ${line} was not reported as \"${expected}\" with the rule:\n${output}")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR}/tree)
if(failures)
  list(JOIN failures "\n" listed)
  message(FATAL_ERROR "${listed}")
endif()
message(STATUS "layer include check: the keeping tree passes, every breach is named")
