# The two interface styles (Qt style sheets) and the small pictures they use, embedded
# under ":/styles/". The style sheets are reached by their resource names
# ":/styles/CORVANE_DARK" and ":/styles/CORVANE_LIGHT".
set(TM_STYLE_DIR ${CMAKE_CURRENT_LIST_DIR}/styles)
set_source_files_properties(${TM_STYLE_DIR}/dark.qss PROPERTIES QT_RESOURCE_ALIAS CORVANE_DARK)
set_source_files_properties(${TM_STYLE_DIR}/light.qss PROPERTIES QT_RESOURCE_ALIAS CORVANE_LIGHT)
qt_add_resources(tm_resources "styles" PREFIX "/styles" BASE ${TM_STYLE_DIR}
                 FILES ${TM_STYLE_DIR}/dark.qss
                       ${TM_STYLE_DIR}/light.qss
                       ${TM_STYLE_DIR}/check.svg
                       ${TM_STYLE_DIR}/check_light.svg
                       ${TM_STYLE_DIR}/arrow_down.svg
                       ${TM_STYLE_DIR}/arrow_down_light.svg)
