# The version resource: tools/versionres turns a data file into a source
# that puts the block into an ELF section of its own. The program gets
# resources/version.txt; the tests get small libraries with fixture data.

add_executable(versionres tools/versionres/main.cpp)
target_include_directories(versionres PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(versionres PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

function(marbelin_version_source data output)
  add_custom_command(OUTPUT ${output}
    COMMAND versionres ${data} ${output}
    DEPENDS versionres ${data}
    COMMENT "Version resource from ${data}"
    VERBATIM)
endfunction()

marbelin_version_source(${CMAKE_SOURCE_DIR}/resources/version.txt
  ${CMAKE_BINARY_DIR}/version_resource.cpp)
target_sources(Kalvorin PRIVATE ${CMAKE_BINARY_DIR}/version_resource.cpp)

if(TARGET test_about)
  foreach(fixture newer-version other-language)
    string(MAKE_C_IDENTIFIER ${fixture} name)
    marbelin_version_source(${CMAKE_SOURCE_DIR}/tests/about/fixtures/${fixture}.txt
      ${CMAKE_BINARY_DIR}/tests/version_fixture_${name}.cpp)
    add_library(version_fixture_${name} MODULE ${CMAKE_BINARY_DIR}/tests/version_fixture_${name}.cpp)
    set_target_properties(version_fixture_${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    add_dependencies(test_about version_fixture_${name})
    string(TOUPPER ${name} macro)
    target_compile_definitions(test_about PRIVATE
      VERSION_FIXTURE_${macro}="$<TARGET_FILE:version_fixture_${name}>")
  endforeach()
endif()
