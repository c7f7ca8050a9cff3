# Runs when installing (from the install rules of RezurorInstall.cmake): CMAKE_INSTALL_PREFIX
# is then the prefix of this install, as `cmake --install --prefix` gave it. Where the
# prefix's bin folder is on every PATH the entry names the command; elsewhere (a home folder,
# /opt) it names the installed file, so that the desktop finds it wherever it went.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
    set(REZUROR_DESKTOP_EXEC "rezuror")
else()
    set(_path "${CMAKE_INSTALL_PREFIX}/${REZUROR_INSTALL_BINDIR}/rezuror")
    if(_path MATCHES "[\n\r]")
        message(FATAL_ERROR "The install prefix cannot be written into a desktop entry.")
    endif()
    if(_path MATCHES "^[A-Za-z0-9/._+-]+$")
        set(REZUROR_DESKTOP_EXEC "${_path}")
    else()
        # Quoted as the desktop entry format asks: `"`, `` ` ``, `$` and `\` escaped inside
        # the quotes, then every `\` doubled for the value's own escaping, `%` doubled for
        # the field codes.
        string(REPLACE "\\" "\\\\" _path "${_path}")
        string(REPLACE "\"" "\\\"" _path "${_path}")
        string(REPLACE "`" "\\`" _path "${_path}")
        string(REPLACE "$" "\\$" _path "${_path}")
        string(REPLACE "\\" "\\\\" _path "${_path}")
        string(REPLACE "%" "%%" _path "${_path}")
        set(REZUROR_DESKTOP_EXEC "\"${_path}\"")
    endif()
endif()
# A folder of this destination's own: installs into other places may run at the same time.
string(MD5 _destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(_entry "${REZUROR_DESKTOP_ENTRY_STAGING}/${_destination}/${REZUROR_APPLICATION_ID}.desktop")
configure_file("${REZUROR_DESKTOP_ENTRY_TEMPLATE}" "${_entry}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${REZUROR_INSTALL_DATADIR}/applications"
    TYPE FILE FILES "${_entry}")
