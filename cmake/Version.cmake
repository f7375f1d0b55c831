# The one version of the program, its package, `devodiv --version`, `devodiv-check --version`
# and the result record: the newest release tag (vX.Y or vX.Y.Z) the checked-out commit
# descends from, else the version written here (a tree without Git, or without tags).
set(devodiv_version 0.1)
find_program(DEVODIV_GIT git)
if(DEVODIV_GIT AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/.git)
  execute_process(
    COMMAND ${DEVODIV_GIT} describe --tags --abbrev=0 --match "v[0-9]*"
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    OUTPUT_VARIABLE devodiv_tag OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
    RESULT_VARIABLE devodiv_tag_result)
  if(devodiv_tag_result EQUAL 0 AND devodiv_tag MATCHES "^v([0-9]+\\.[0-9]+(\\.[0-9]+)?)$")
    set(devodiv_version ${CMAKE_MATCH_1})
  endif()
  # A new tag changes the version: configure again when the tags or HEAD move.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_CURRENT_SOURCE_DIR}/.git/HEAD)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/.git/packed-refs)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${CMAKE_CURRENT_SOURCE_DIR}/.git/packed-refs)
  endif()
endif()
