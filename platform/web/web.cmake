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
  "-sEXPORTED_FUNCTIONS=[_grindlor_run,_grindlor_ticks,_web_mix]"
  "-sEXPORTED_RUNTIME_METHODS=[ccall]"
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
