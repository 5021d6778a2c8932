# The interface text lists, one per language, embedded as ":/lang/<code>.txt".
# Only lists that exist are embedded; the glob picks up new ones on the next build.
set(TM_LANGUAGE_CODES en zh de es fr it ja ko nl pl pt ru tr uk)
file(GLOB TM_LANGUAGE_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_LIST_DIR}/lang
     ${CMAKE_CURRENT_LIST_DIR}/lang/*.txt)
set(TM_LANGUAGE_LISTS)
foreach(code ${TM_LANGUAGE_CODES})
  if("${code}.txt" IN_LIST TM_LANGUAGE_FILES)
    list(APPEND TM_LANGUAGE_LISTS ${CMAKE_CURRENT_LIST_DIR}/lang/${code}.txt)
  endif()
endforeach()
if(TM_LANGUAGE_LISTS)
  qt_add_resources(tm_resources "lang" PREFIX "/lang" BASE ${CMAKE_CURRENT_LIST_DIR}/lang
                   FILES ${TM_LANGUAGE_LISTS})
endif()
