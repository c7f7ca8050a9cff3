# What `cmake --install` puts under the prefix (DESTDIR honoured), as a Linux desktop expects
# an installed program:
#   bin/rezuror
#   share/applications/<application id>.desktop      the application menu, the rezuror:// handler
#   share/icons/hicolor/{scalable,NxN}/apps/<id>.*   the icon, by name, in the desktop's theme
#   share/metainfo/<id>.metainfo.xml                 what a software centre shows
#   share/rezuror/rezuror_rezuror.bundle/            the resources the program reads at run time
include(GNUInstallDirs)

set(_rezuror_packaging "${PROJECT_SOURCE_DIR}/packaging")
set(_rezuror_generated "${PROJECT_BINARY_DIR}/packaging")

install(TARGETS rezuror RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The resource bundle on disk, laid out as the compiled-in one (names and aliases of the
# resource file): the program prefers <prefix>/share/rezuror/<bundle> to its own copy.
set(_rezuror_qrc "${PROJECT_SOURCE_DIR}/resources/rezuror.qrc")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_rezuror_qrc}")
file(STRINGS "${_rezuror_qrc}" _rezuror_qrc_lines REGEX "<file")
foreach(_line IN LISTS _rezuror_qrc_lines)
    if(_line MATCHES "<file alias=\"([^\"]+)\">([^<]+)</file>")
        set(_name "${CMAKE_MATCH_1}")
        set(_source "${CMAKE_MATCH_2}")
    elseif(_line MATCHES "<file>([^<]+)</file>")
        set(_name "${CMAKE_MATCH_1}")
        set(_source "${CMAKE_MATCH_1}")
    else()
        message(FATAL_ERROR "rezuror.qrc: cannot read the line ${_line}")
    endif()
    get_filename_component(_folder "${_name}" DIRECTORY)
    get_filename_component(_file "${_name}" NAME)
    install(FILES "${PROJECT_SOURCE_DIR}/resources/${_source}"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/rezuror/rezuror_rezuror.bundle/${_folder}"
        RENAME "${_file}")
endforeach()

# The icon: the SVG as the scalable one, and the sizes desktops ask for (menus, panels,
# alt-tab, software centres) drawn from it at build time.
set(REZUROR_ICON_SIZES 16 22 24 32 48 64 128 256 512)
add_executable(rezuror_icon_renderer "${_rezuror_packaging}/IconRenderer.cpp")
target_compile_options(rezuror_icon_renderer PRIVATE ${REZUROR_WARNING_FLAGS})
target_link_libraries(rezuror_icon_renderer PRIVATE Qt6::Gui Qt6::Svg)
set(_rezuror_icons "${_rezuror_generated}/hicolor")
set(_rezuror_icon_files "")
foreach(_size IN LISTS REZUROR_ICON_SIZES)
    list(APPEND _rezuror_icon_files "${_rezuror_icons}/${_size}x${_size}/apps/${REZUROR_APPLICATION_ID}.png")
endforeach()
add_custom_command(OUTPUT ${_rezuror_icon_files}
    COMMAND rezuror_icon_renderer "${PROJECT_SOURCE_DIR}/resources/AppIcon.svg" "${_rezuror_icons}"
            "${REZUROR_APPLICATION_ID}" ${REZUROR_ICON_SIZES}
    DEPENDS rezuror_icon_renderer "${PROJECT_SOURCE_DIR}/resources/AppIcon.svg"
    COMMENT "Drawing the application icon at the theme's sizes"
    VERBATIM)
add_custom_target(rezuror_hicolor_icons ALL DEPENDS ${_rezuror_icon_files})
foreach(_size IN LISTS REZUROR_ICON_SIZES)
    install(FILES "${_rezuror_icons}/${_size}x${_size}/apps/${REZUROR_APPLICATION_ID}.png"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps")
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/resources/AppIcon.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
    RENAME "${REZUROR_APPLICATION_ID}.svg")

# The desktop entry. Its desktop actions (the menu of its icon in a launcher or dock) hand the
# running program the command-line entry of each; there is none for a meeting recording.
set(REZUROR_DESKTOP_ACTIONS "Actions=new-dictation;\n\n[Desktop Action new-dictation]\nName=New dictation\nExec=@REZUROR_DESKTOP_EXEC@ --dictation-toggle")
# Exec is decided when installing, from the prefix of that install (see
# RezurorInstallDesktopEntry.cmake): the placeholder stays in the configured copy.
set(REZUROR_DESKTOP_EXEC "@REZUROR_DESKTOP_EXEC@")
configure_file("${_rezuror_packaging}/rezuror.desktop.in"
    "${_rezuror_generated}/desktop-entry.in" @ONLY)
install(CODE "
    set(REZUROR_DESKTOP_ENTRY_TEMPLATE \"${_rezuror_generated}/desktop-entry.in\")
    set(REZUROR_DESKTOP_ENTRY_STAGING \"${_rezuror_generated}/installed\")
    set(REZUROR_APPLICATION_ID \"${REZUROR_APPLICATION_ID}\")
    set(REZUROR_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(REZUROR_INSTALL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    include(\"${CMAKE_CURRENT_LIST_DIR}/RezurorInstallDesktopEntry.cmake\")
")

# AppStream data. Screenshots must be addresses a software centre can fetch; they are the
# main window's tabs that the main view's tests save (REZUROR_SCREENSHOT_DIR), published
# under REZUROR_SCREENSHOT_BASE_URL. Without that address none are listed.
set(REZUROR_RELEASE_DATE "2026-12-17")
set(REZUROR_SCREENSHOT_BASE_URL "" CACHE STRING
    "Where the main window's screenshots are published (https; empty: the AppStream data lists none)")
set(REZUROR_METAINFO_SCREENSHOTS "")
if(REZUROR_SCREENSHOT_BASE_URL)
    if(NOT REZUROR_SCREENSHOT_BASE_URL MATCHES "^https://[^ <>\"&]+$")
        message(FATAL_ERROR "REZUROR_SCREENSHOT_BASE_URL must be an https address")
    endif()
    string(REGEX REPLACE "/+$" "" _base "${REZUROR_SCREENSHOT_BASE_URL}")
    set(_shots "  <screenshots>\n")
    set(_caption_home "Home: readiness, today's figures and recent dictations")
    set(_caption_sessions "Sessions: stored meetings and translations with their transcripts")
    set(_caption_dictionary "Dictionary: your terms and the ones learned from your corrections")
    set(_caption_clipboard "Clipboard: the history of dictated texts")
    foreach(_tab home sessions dictionary clipboard)
        if(_tab STREQUAL "home")
            string(APPEND _shots "    <screenshot type=\"default\">\n")
        else()
            string(APPEND _shots "    <screenshot>\n")
        endif()
        string(APPEND _shots "      <caption>${_caption_${_tab}}</caption>\n"
                             "      <image type=\"source\" width=\"1200\" height=\"800\">${_base}/tab-${_tab}-1200x800.png</image>\n"
                             "    </screenshot>\n")
    endforeach()
    string(APPEND _shots "  </screenshots>")
    set(REZUROR_METAINFO_SCREENSHOTS "${_shots}")
endif()
configure_file("${_rezuror_packaging}/rezuror.metainfo.xml.in"
    "${_rezuror_generated}/${REZUROR_APPLICATION_ID}.metainfo.xml" @ONLY)
install(FILES "${_rezuror_generated}/${REZUROR_APPLICATION_ID}.metainfo.xml"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
