# Makes the entries of the codec's best-fit table, {character, code}, one a line, of the
# first two columns of the best-fit file. Run as a script:
#   cmake -DTABLE=<cp932_best_fit.tsv> -DENTRIES=<output file> -P cp932_best_fit.cmake
# A row that is neither a comment nor a table row stops the build.
file(STRINGS "${TABLE}" rows ENCODING UTF-8)
set(entries "// Made by cp932_best_fit.cmake from cp932_best_fit.tsv: edit the table, not this.\n")
foreach(row IN LISTS rows)
  if(row MATCHES "^#" OR row STREQUAL "")
    continue()
  endif()
  if(NOT row MATCHES "^U\\+([0-9A-F][0-9A-F][0-9A-F][0-9A-F])\t([0-9A-F][0-9A-F]([0-9A-F][0-9A-F])?)\t")
    message(FATAL_ERROR "${TABLE}: not a best-fit row: '${row}'")
  endif()
  string(APPEND entries "{0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}},\n")
endforeach()
file(WRITE "${ENTRIES}" "${entries}")
