# The installed game and its desktop files (tests/packaging/installed_game.sh).
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(NOT DESKTOP_FILE_VALIDATE OR NOT APPSTREAMCLI)
  message(WARNING "desktop-file-validate or appstreamcli missing (bash scripts/setup.sh test installs them); "
                  "the desktop entry and metainfo checks will fail")
endif()
add_test(NAME packaging.desktop_entry_validates
         COMMAND ${DESKTOP_FILE_VALIDATE} ${VORLANTH_DESKTOP_FILE})
add_test(NAME packaging.metainfo_validates
         COMMAND ${APPSTREAMCLI} validate --no-net --explain ${VORLANTH_METAINFO_FILE})
add_test(NAME packaging.installed_prefix_plays_a_level
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/installed_game.sh prefix ${CMAKE_BINARY_DIR} ${VORLANTH_APP_ID})
# A package of an instrumented build would depend on the sanitizer runtimes.
if(NOT VORLANTH_SANITIZE)
  add_test(NAME packaging.deb_plays_a_level
           COMMAND bash ${CMAKE_SOURCE_DIR}/tests/packaging/installed_game.sh deb ${CMAKE_BINARY_DIR} ${VORLANTH_APP_ID})
  set_tests_properties(packaging.deb_plays_a_level PROPERTIES RESOURCE_LOCK cpack)
endif()
