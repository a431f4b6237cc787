# Runs `cmake --install` into PREFIX (emptied first) and checks that the
# program, its .desktop file and its icon land where desktops look for them.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()
foreach(path bin/quorvel share/applications/quorvel.desktop share/icons/hicolor/48x48/apps/quorvel.png
             share/quorvel/kwin/quorvel-windows.js share/quorvel/gnome/windows.js
             share/quorvel/gnome/43/extension.js share/quorvel/gnome/45/extension.js
             share/gnome-shell/extensions/quorvel@quorvel.test/extension.js
             share/gnome-shell/extensions/quorvel@quorvel.test/metadata.json
             share/gnome-shell/extensions/quorvel@quorvel.test/windows.js)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(READ ${PREFIX}/share/icons/hicolor/48x48/apps/quorvel.png signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "the installed icon is no PNG (${signature})")
endif()
file(STRINGS ${PREFIX}/share/applications/quorvel.desktop exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=quorvel")
  message(FATAL_ERROR "the .desktop file does not start quorvel: ${exec}")
endif()
execute_process(COMMAND ${PREFIX}/bin/quorvel --version RESULT_VARIABLE version_result OUTPUT_QUIET ERROR_QUIET)
if(NOT version_result EQUAL 0)
  message(FATAL_ERROR "the installed program does not run: ${version_result}")
endif()
file(REMOVE_RECURSE ${PREFIX})
