# The browser build (emscripten), made by scripts/build-web.sh. The SDL2
# family, FreeType, Box2D and SQLite come from VORLANTH_WEB_PREFIX, built
# there from Debian's source packages; the header-only libraries (GLM,
# nlohmann-json, CLI11) are the ones the Debian packages installed in
# /usr/include. Each is given the target name the desktop build's find
# calls give, so the rest of the build is the same.
set(VORLANTH_WEB_PREFIX "" CACHE PATH "Where scripts/build-web.sh installed the libraries")
if(NOT VORLANTH_WEB_PREFIX)
  message(FATAL_ERROR "the browser build needs -DVORLANTH_WEB_PREFIX (use scripts/build-web.sh)")
endif()

# Only these headers of /usr/include, never the folder itself (its C
# library headers are not emscripten's).
set(VL_WEB_HEADERS ${CMAKE_BINARY_DIR}/web-headers)
file(MAKE_DIRECTORY ${VL_WEB_HEADERS})
foreach(dir glm nlohmann CLI)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/setup.sh web")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${VL_WEB_HEADERS}/${dir} SYMBOLIC)
endforeach()

function(vl_web_target name)
  add_library(${name} INTERFACE IMPORTED)
  target_include_directories(${name} INTERFACE ${ARGN})
endfunction()

set(P ${VORLANTH_WEB_PREFIX})
vl_web_target(PkgConfig::SDL2 ${P}/include ${P}/include/SDL2)
target_link_libraries(PkgConfig::SDL2 INTERFACE ${P}/lib/libSDL2_ttf.a ${P}/lib/libfreetype.a
                      ${P}/lib/libSDL2_image.a ${P}/lib/libSDL2_mixer.a ${P}/lib/libSDL2.a)
vl_web_target(box2d::box2d ${P}/include)
target_link_libraries(box2d::box2d INTERFACE ${P}/lib/libbox2d.a)
vl_web_target(PkgConfig::SQLITE3 ${P}/include)
target_link_libraries(PkgConfig::SQLITE3 INTERFACE ${P}/lib/libsqlite3.a)
vl_web_target(glm::glm ${VL_WEB_HEADERS})
vl_web_target(nlohmann_json::nlohmann_json ${VL_WEB_HEADERS})
vl_web_target(CLI11::CLI11 ${VL_WEB_HEADERS})
# No fontconfig (the page carries its font) and no cpp-httplib (requests go
# through the browser's fetch): the *_web.cpp sources stand in.
add_library(PkgConfig::FONTCONFIG INTERFACE IMPORTED)
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)

# Exceptions are caught (bad scene files, bad input); emscripten's libc++
# has coroutines only in std::experimental (platform/std_compat.hpp).
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)
# SDL's audio calls these from its inline JavaScript. Written into the
# command line as it stands (quoted for the shell, which would read the $).
string(APPEND CMAKE_EXE_LINKER_FLAGS
       " '-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[$autoResumeAudioContext,$dynCall]'")

set(VORLANTH_WEB_FONT /usr/share/fonts/truetype/wqy/wqy-microhei.ttc
    CACHE FILEPATH "The font the page carries")
if(NOT EXISTS ${VORLANTH_WEB_FONT})
  message(FATAL_ERROR "${VORLANTH_WEB_FONT} is missing: run scripts/setup.sh web")
endif()

# The game's page: vorlanth.js and .wasm, and vorlanth.data with the assets
# where the game looks for them from its folder (/, so /share/vorlanth) and
# the font. main waits for the saved data to be read back from the
# browser's storage (index.html).
function(vorlanth_web_executable target)
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
  target_link_options(${target} PRIVATE
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=67108864
    -sEXIT_RUNTIME=0
    -sEXPORTED_RUNTIME_METHODS=[FS,ccall,UTF8ToString,addRunDependency,removeRunDependency]
    -sFETCH=1
    -lidbfs.js
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/share/vorlanth"
    "SHELL:--preload-file ${VORLANTH_WEB_FONT}@/fonts/wqy-microhei.ttc"
    "SHELL:--exclude-file */README.md")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VORLANTH_WEB_FONT})

endfunction()
