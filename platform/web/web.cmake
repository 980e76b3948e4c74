# The web build, included by the top CMakeLists.txt under emscripten's
# toolchain: build-web/index.html (the page) with the game's icons,
# grindlor.js (the module's loader and the page's side of the backend) and
# grindlor.wasm (the game, its artwork and sounds compiled in as in the
# native build).
#
# The game's blocking main loop runs as written: ASYNCIFY unwinds its stack
# where the backend hands the browser a turn (the imports below) and rewinds
# it there afterwards.
set(GRINDLOR_WEB_ASYNC_IMPORTS web_wait web_wait_event)

add_executable(grindlor-web platform/web/main.cpp platform/web/web_backend.cpp
               platform/web/keys.cpp)

# The demos the page's Watch a demo offers: a few of our own recordings
# (tests/demos), served beside the page in demos/, each with words a visitor
# understands. Their lengths are read from each demo's "# ticks N" line here,
# and the list is compiled into the module (generated/web_demos.cpp, see
# platform/web/shipped_demos.h), so the page fetches only a demo of this list.
set(GRINDLOR_WEB_DEMOS
  "match_player1_wins|a match won by yellow"
  "match_player2_wins|a match won by red"
  "matches_in_a_row|two matches in a row"
  "double_knockout|both tanks knocked out at once"
  "bonus_at_capacity|yellow picks up every bonus")
set(_demo_list "// Made by web.cmake from the demos it ships.\n#include \"platform/web/shipped_demos.h\"\n\nconst plat::web::ShippedDemo plat::web::SHIPPED_DEMOS[] = {\n")
set(_demo_count 0)
set(_demo_outputs)
foreach(_entry IN LISTS GRINDLOR_WEB_DEMOS)
  string(REPLACE "|" ";" _fields "${_entry}")
  list(GET _fields 0 _name)
  list(GET _fields 1 _label)
  set(_demo ${CMAKE_SOURCE_DIR}/tests/demos/${_name}.demo)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_demo})
  file(STRINGS ${_demo} _ticks_line REGEX "^# ticks [0-9]+" LIMIT_COUNT 1)
  if(NOT _ticks_line MATCHES "^# ticks ([0-9]+)")
    message(FATAL_ERROR "${_name}.demo has no '# ticks N' line")
  endif()
  string(APPEND _demo_list "    {\"demos/${_name}.demo\", \"${_label}\", ${CMAKE_MATCH_1}},\n")
  math(EXPR _demo_count "${_demo_count} + 1")
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/demos/${_name}.demo
    COMMAND ${CMAKE_COMMAND} -E copy ${_demo} ${CMAKE_BINARY_DIR}/demos/${_name}.demo
    DEPENDS ${_demo}
    COMMENT "A demo for the page: ${_name}.demo")
  list(APPEND _demo_outputs ${CMAKE_BINARY_DIR}/demos/${_name}.demo)
endforeach()
string(APPEND _demo_list "};\nconst size_t plat::web::SHIPPED_DEMO_COUNT = ${_demo_count};\n")
# Written only when it changes, so that a reconfigure rebuilds nothing else.
file(WRITE ${CMAKE_BINARY_DIR}/generated/web_demos.cpp.new "${_demo_list}")
configure_file(${CMAKE_BINARY_DIR}/generated/web_demos.cpp.new
               ${CMAKE_BINARY_DIR}/generated/web_demos.cpp COPYONLY)
target_sources(grindlor-web PRIVATE ${CMAKE_BINARY_DIR}/generated/web_demos.cpp)
add_custom_target(grindlor-web-demos ALL DEPENDS ${_demo_outputs})
target_link_libraries(grindlor-web PRIVATE grindlor_drivers grindlor_frontend)
set_target_properties(grindlor-web PROPERTIES OUTPUT_NAME grindlor)
list(JOIN GRINDLOR_WEB_ASYNC_IMPORTS "," _async_imports)
target_link_options(grindlor-web PRIVATE
  --no-entry
  --js-library ${CMAKE_SOURCE_DIR}/platform/web/library.js
  -sASYNCIFY=1
  "-sASYNCIFY_IMPORTS=[${_async_imports}]"
  -sMODULARIZE=1
  -sEXPORT_NAME=createGrindlor
  "-sEXPORTED_FUNCTIONS=[_grindlor_run,_grindlor_ticks,_grindlor_demos,_web_mix]"
  "-sEXPORTED_RUNTIME_METHODS=[ccall,UTF8ToString]"
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sFILESYSTEM=0)
set_property(TARGET grindlor-web APPEND PROPERTY LINK_DEPENDS
             ${CMAKE_SOURCE_DIR}/platform/web/library.js)

# The page is ours, not emscripten's shell: it is copied as it is, with the
# game's own icon beside it for the page's favicon.
set(GRINDLOR_WEB_PAGE_FILES
  ${CMAKE_SOURCE_DIR}/platform/web/index.html
  ${CMAKE_SOURCE_DIR}/resources/icon/grindlor-32.png
  ${CMAKE_SOURCE_DIR}/resources/icon/grindlor-64.png)
set(_page_outputs)
foreach(_file IN LISTS GRINDLOR_WEB_PAGE_FILES)
  get_filename_component(_name ${_file} NAME)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${_name}
    COMMAND ${CMAKE_COMMAND} -E copy ${_file} ${CMAKE_BINARY_DIR}/${_name}
    DEPENDS ${_file}
    COMMENT "The page: ${_name}")
  list(APPEND _page_outputs ${CMAKE_BINARY_DIR}/${_name})
endforeach()
add_custom_target(grindlor-page ALL DEPENDS ${_page_outputs})
