# The help pages (resources/help), packed into one ZIP archive at build time and
# embedded as ":/help/TINTORAMIQUE_HELP". Asking for help unpacks it into the
# Documents folder.
set(TQ_HELP_SOURCES index.html effects.html tools.html keys.html style.css)
set(TQ_HELP_INPUTS "")
foreach(f ${TQ_HELP_SOURCES})
  list(APPEND TQ_HELP_INPUTS ${CMAKE_CURRENT_LIST_DIR}/help/${f})
endforeach()
set(TQ_HELP_ZIP ${CMAKE_CURRENT_BINARY_DIR}/TINTORAMIQUE_HELP)
add_custom_command(
  OUTPUT ${TQ_HELP_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${TQ_HELP_ZIP} --format=zip -- ${TQ_HELP_SOURCES}
  WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR}/help
  DEPENDS ${TQ_HELP_INPUTS}
  COMMENT "Packing the help pages"
  VERBATIM)
set_source_files_properties(${TQ_HELP_ZIP} PROPERTIES GENERATED TRUE QT_RESOURCE_ALIAS TINTORAMIQUE_HELP)
qt_add_resources(tm_resources "help_archive" PREFIX "/help" BASE ${CMAKE_CURRENT_BINARY_DIR}
                 FILES ${TQ_HELP_ZIP})
