# The main window's icons (our own line drawings, 24 x 24, drawn in the dark theme's
# text colour #D5D5D5 and recoloured when shown), embedded under ":/icons/".
file(GLOB TM_WINDOW_ICONS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/icons/*.svg)
qt_add_resources(tm_resources "window_icons" PREFIX "/icons" BASE ${CMAKE_CURRENT_LIST_DIR}/icons
                 FILES ${TM_WINDOW_ICONS})
