# The libraries' layers, lowest first. A library links only libraries of lower
# layers: configuring fails otherwise, so an arrow pointing up never gets built. The
# window side's rooms are layers of their own, in their order; the main window's
# library is above them all.
function(tm_layer_of target out)
  # The old-painting toolkit lies between the engine and the other effect families.
  if(target STREQUAL "tm_effects_oldpaint")
    set(${out} 4.5 PARENT_SCOPE)
    return()
  endif()
  # The photo lab lies below the classic painters, whose city view calls its palette
  # transfer.
  if(target STREQUAL "tm_effects_photolab")
    set(${out} 4.7 PARENT_SCOPE)
    return()
  endif()
  # Every other family (drawing, painting, stylize, classic, filterchain)
  # stands one step above it, side by side.
  if(target MATCHES "^tm_effects_")
    set(${out} 5 PARENT_SCOPE)
    return()
  endif()
  set(ranks tm_gfx 0 tm_resources 1 tm_core 2 tm_vector 3 tm_engine 4 tm_effects 6 tm_brushes 7
            tm_workspace 8 tm_workflow 9 tm_scripting 10
            tm_app_shell 11 tm_app_canvas 12 tm_app_effects 13 tm_app_gallery 14 tm_app_dialogs 15
            tm_app_panels 16 tm_app_brushes 17 tm_app_script_editor 18 tm_app_batch 19 tm_app 20)
  list(FIND ranks ${target} i)
  if(i LESS 0)
    set(${out} "" PARENT_SCOPE)
  else()
    math(EXPR i "${i} + 1")
    list(GET ranks ${i} rank)
    set(${out} ${rank} PARENT_SCOPE)
  endif()
endfunction()

function(tm_check_layers)
  get_property(dirs DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  set(targets "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(t DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${t})
    get_property(sub DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${sub})
  endwhile()
  foreach(target ${targets})
    tm_layer_of(${target} own)
    if(own STREQUAL "")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link ${links})
      tm_layer_of("${link}" other)
      if(NOT other STREQUAL "" AND NOT other LESS own)
        message(FATAL_ERROR "${target} links ${link}, which is not below it")
      endif()
    endforeach()
  endforeach()
endfunction()
