# Installing and packaging the game.
#
#   cmake --install BUILD --prefix PREFIX      the game alone, relocatable
#   cpack -G DEB --config BUILD/CPackConfig.cmake
#
# Installed: the game to bin/, its assets to share/vorlanth/ (the game finds
# them from its own folder, src/platform/paths.hpp), the desktop entry, the
# icon (SVG, and PNGs made at build time with the game's own SVG reader) and
# the AppStream metainfo. Tools, tests and benchmarks are not installed.
# The .deb holds the stripped game; its debug symbols go to a -dbgsym
# package beside it.

set(VORLANTH_APP_ID "org.vorlanth.Vorlanth" CACHE STRING "Desktop and AppStream id")
set(VORLANTH_HOMEPAGE "https://vorlanth.example.org" CACHE STRING "Home page, where the screenshots are published")
set(VORLANTH_CONTACT "The Vorlanth developers <maintainers@vorlanth.example.org>" CACHE STRING "Package maintainer")
set(VORLANTH_RELEASE_DATE "2026-12-23")
# The window's class (X11) and app id (Wayland) name the desktop entry, so
# the desktop shows the window with its icon and name.
target_compile_definitions(vl_app PRIVATE VORLANTH_APP_ID="${VORLANTH_APP_ID}")

install(TARGETS vorlanth RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vorlanth PATTERN "*.md" EXCLUDE)

# Screenshots for the store listing: name, scene, input script, seconds of
# play, caption. `cmake --build BUILD --target vorlanth_screenshots` renders
# them into BUILD/screenshots/ to publish at VORLANTH_HOMEPAGE/screenshots/.
set(VORLANTH_SCREENSHOTS
    "level|0_2|replays/0_2_3star.input|21|Climbing past the saws"
    "chooser|ChooseMaps||4|The circles and their levels"
    "saws|0_4|replays/0_4_3star.input|60|Spinning saws on their rails"
    "win|0_0|replays/0_0_3star.input|40|Three stars for a clean run")
set(VORLANTH_METAINFO_SCREENSHOTS "")
set(shot_files "")
set(shot_kind "default")
foreach(shot ${VORLANTH_SCREENSHOTS})
  string(REPLACE "|" ";" shot_fields "${shot}")
  list(GET shot_fields 0 name)
  list(GET shot_fields 1 scene)
  list(GET shot_fields 2 input)
  list(GET shot_fields 3 seconds)
  list(GET shot_fields 4 caption)
  string(APPEND VORLANTH_METAINFO_SCREENSHOTS
         "    <screenshot type=\"${shot_kind}\">\n"
         "      <caption>${caption}</caption>\n"
         "      <image type=\"source\" width=\"1080\" height=\"1920\">${VORLANTH_HOMEPAGE}/screenshots/${name}.png</image>\n"
         "    </screenshot>\n")
  set(shot_kind "extra")
  math(EXPR frames "${seconds} * 60")
  set(input_args "")
  if(input)
    set(input_args --input ${CMAKE_SOURCE_DIR}/assets/${input})
  endif()
  set(out ${CMAKE_BINARY_DIR}/screenshots/${name}.png)
  add_custom_command(OUTPUT ${out}
                     COMMAND vorlanth --headless --ads instant --scene ${scene} ${input_args} --frames ${frames}
                             --size 1080x1920 --data-dir ${CMAKE_BINARY_DIR}/screenshots/data-${name}
                             --screenshot ${out}
                     DEPENDS vorlanth VERBATIM)
  list(APPEND shot_files ${out})
endforeach()
string(STRIP "${VORLANTH_METAINFO_SCREENSHOTS}" VORLANTH_METAINFO_SCREENSHOTS)
set(VORLANTH_METAINFO_SCREENSHOTS "    ${VORLANTH_METAINFO_SCREENSHOTS}")
add_custom_target(vorlanth_screenshots DEPENDS ${shot_files})

set(VORLANTH_DESKTOP_FILE ${CMAKE_BINARY_DIR}/dist/${VORLANTH_APP_ID}.desktop)
set(VORLANTH_METAINFO_FILE ${CMAKE_BINARY_DIR}/dist/${VORLANTH_APP_ID}.metainfo.xml)
configure_file(dist/vorlanth.desktop.in ${VORLANTH_DESKTOP_FILE} @ONLY)
configure_file(dist/vorlanth.metainfo.xml.in ${VORLANTH_METAINFO_FILE} @ONLY)
install(FILES ${VORLANTH_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VORLANTH_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES assets/art/app_icon.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${VORLANTH_APP_ID}.svg)

# The icon's PNGs, made by the game's own SVG reader (tools/svg_png.cpp).
if(NOT CMAKE_CROSSCOMPILING)
  set(icon_files "")
  foreach(size 16 24 32 48 64 128 256 512)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/${VORLANTH_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
                       COMMAND svg_png ${CMAKE_SOURCE_DIR}/assets/art/app_icon.svg ${size} ${png}
                       DEPENDS svg_png ${CMAKE_SOURCE_DIR}/assets/art/app_icon.svg VERBATIM)
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    list(APPEND icon_files ${png})
  endforeach()
  add_custom_target(vorlanth_icons ALL DEPENDS ${icon_files})
endif()

# The Debian package. Its library dependencies come from dpkg-shlibdeps
# (the SDL2 family, Box2D, the C++ runtime); the font is named here.
set(CPACK_PACKAGE_NAME vorlanth)
set(CPACK_PACKAGE_VENDOR "The Vorlanth developers")
set(CPACK_PACKAGE_CONTACT "${VORLANTH_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "action game: guide a small soul up through levels full of traps")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "A single-player 2D action game. Hold the left or the right half of the screen\n"
       "(or A and D) and a small soul climbs through hand-built vertical levels full\n"
       "of traps - rocks, saws, tornadoes, biting and shooting plants - and three\n"
       "boss fights. Wins earn one to three stars, and progress stays on the device.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${VORLANTH_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei")
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
