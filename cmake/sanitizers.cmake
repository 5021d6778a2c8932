# Instrumented builds, chosen with TM_SANITIZE when configuring:
#   address   AddressSanitizer + UndefinedBehaviorSanitizer (./test --sanitize)
#   thread    ThreadSanitizer (scripts/tsan.sh)
#   fuzzer    libFuzzer with AddressSanitizer + UndefinedBehaviorSanitizer, clang only
#             (the fuzz targets in fuzz/; every other target gets the sanitizers alone)
# Every undefined-behaviour report aborts (no recovery), so a report fails its test
# whatever the run-time options say. Code is built at -O1 with frame pointers: quick
# to compile and still gives whole stacks in the reports.
set(TM_SANITIZE "" CACHE STRING "Instrumented build: address, thread, fuzzer or empty")
set_property(CACHE TM_SANITIZE PROPERTY STRINGS "" address thread fuzzer)

function(tm_enable_sanitizers)
  if(TM_SANITIZE STREQUAL "")
    return()
  endif()
  set(common -O1 -g -fno-omit-frame-pointer)
  if(TM_SANITIZE STREQUAL "address")
    set(flags -fsanitize=address,undefined -fno-sanitize-recover=all)
    set(link_flags -fsanitize=address,undefined)
  elseif(TM_SANITIZE STREQUAL "thread")
    set(flags -fsanitize=thread)
    set(link_flags -fsanitize=thread)
  elseif(TM_SANITIZE STREQUAL "fuzzer")
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      message(FATAL_ERROR "TM_SANITIZE=fuzzer needs clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++")
    endif()
    # Libraries get the coverage hooks; only the fuzz targets link libFuzzer's main.
    set(flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
    set(link_flags -fsanitize=address,undefined)
  else()
    message(FATAL_ERROR "TM_SANITIZE must be address, thread, fuzzer or empty, not '${TM_SANITIZE}'")
  endif()
  add_compile_options(${common} ${flags})
  add_link_options(${link_flags})
endfunction()

# ThreadSanitizer build: every program gets the hand-off marks of
# tsan_qt_handoffs.cpp, which the linker puts between our code and Qt's thread pool
# and queued calls. Called once Qt is found.
set(TM_TSAN_WRAPPED
  _ZN11QThreadPool5startEP9QRunnablei
  _ZN11QThreadPool5startESt8functionIFvvEEi
  _ZN11QThreadPool8tryStartEP9QRunnable
  _ZN11QThreadPool8tryStartESt8functionIFvvEE
  _ZN11QThreadPool7tryTakeEP9QRunnable
  _ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv)

function(tm_enable_tsan_handoffs)
  if(NOT TM_SANITIZE STREQUAL "thread")
    return()
  endif()
  add_library(tm_tsan_handoffs STATIC ${CMAKE_SOURCE_DIR}/cmake/tsan_qt_handoffs.cpp)
  target_link_libraries(tm_tsan_handoffs PUBLIC Qt6::Core)
  set_target_properties(tm_tsan_handoffs PROPERTIES AUTOMOC OFF)
  foreach(symbol ${TM_TSAN_WRAPPED})
    add_link_options(-Wl,--wrap=${symbol})
  endforeach()
  link_libraries(tm_tsan_handoffs)
endfunction()

# Build tools that run during the build (the picture generator) need no coverage hooks
# in the fuzz build nor race checks in the thread build: they are built plain and
# optimised there, which saves minutes of a cold build. The address build keeps
# them instrumented, since their output is embedded in the program.
function(tm_build_tool_plain target)
  if(NOT TARGET ${target} OR NOT TM_SANITIZE MATCHES "^(fuzzer|thread)$")
    return()
  endif()
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(libs)
    list(REMOVE_ITEM libs tm_tsan_handoffs)
    set_target_properties(${target} PROPERTIES LINK_LIBRARIES "${libs}")
  endif()
  foreach(prop COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(opts ${target} ${prop})
    if(opts)
      list(FILTER opts EXCLUDE REGEX "^-f(no-)?sanitize|^-Wl,--wrap=")
      list(TRANSFORM opts REPLACE "^-O1$" "-O2")
      set_target_properties(${target} PROPERTIES ${prop} "${opts}")
    endif()
  endforeach()
endfunction()
