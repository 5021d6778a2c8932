# tq_pack_zip_resource(<resource name> <alias> <prefix> <folder> <comment> FILES <file>...)
# packs the files of <folder> (at the archive's root, in the given order) into one ZIP
# archive at build time and embeds it in tm_resources as ":/<prefix>/<alias>".
function(tq_pack_zip_resource resource alias prefix folder comment)
  cmake_parse_arguments(PACK "" "" "FILES" ${ARGN})
  set(inputs "")
  foreach(f ${PACK_FILES})
    list(APPEND inputs ${folder}/${f})
  endforeach()
  set(archive ${CMAKE_CURRENT_BINARY_DIR}/${alias})
  add_custom_command(
    OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${archive} --format=zip -- ${PACK_FILES}
    WORKING_DIRECTORY ${folder}
    DEPENDS ${inputs}
    COMMENT "${comment}"
    VERBATIM)
  set_source_files_properties(${archive} PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS ${alias})
  qt_add_resources(tm_resources "${resource}" PREFIX "/${prefix}" BASE ${CMAKE_CURRENT_BINARY_DIR} FILES ${archive})
endfunction()
