# The help pages (resources/help), packed into one ZIP archive at build time and
# embedded as ":/help/TINTORAMIQUE_HELP". Asking for help unpacks it into the
# Documents folder.
set(TQ_HELP_SOURCES index.html effects.html tools.html keys.html style.css)
tq_pack_zip_resource(help_archive TINTORAMIQUE_HELP help ${CMAKE_CURRENT_LIST_DIR}/help "Packing the help pages"
                     FILES ${TQ_HELP_SOURCES})
