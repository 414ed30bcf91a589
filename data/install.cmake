# Run by `cmake --install` after the set() lines data/CMakeLists.txt puts
# before it (quindle_source, quindle_bindir, quindle_datadir,
# quindle_hackdir, quindle_configdir, quindle_link).  Installs, with the
# prefix of this install:
#  - the link <hackdir>/quindle -> the program (relative, so that the tree
#    can move as a whole), when quindle_link is on;
#  - the desktop screen savers' entry, whose Exec is that link (MATE's
#    screen saver runs hacks only from its hack folders) or the program;
#  - the launcher, whose Exec is the program, and the settings panel's
#    entry (hidden from menus: the launcher's Settings action opens it),
#    which names the panel's app id for docks and window rules;
# and says which hosts will not look where this install puts things.

cmake_policy(VERSION 3.25)

# Each folder as an absolute path under the prefix given now.
foreach(dir bindir datadir hackdir configdir)
  if(NOT IS_ABSOLUTE "${quindle_${dir}}")
    set(quindle_${dir} "${CMAKE_INSTALL_PREFIX}/${quindle_${dir}}")
  endif()
  cmake_path(NORMAL_PATH quindle_${dir})
  string(REGEX REPLACE "(.)/+$" "\\1" quindle_${dir} "${quindle_${dir}}")
endforeach()
set(quindle_program "${quindle_bindir}/quindle")

if(quindle_link)
  set(quindle_hack "${quindle_hackdir}/quindle")
  file(RELATIVE_PATH quindle_target "${quindle_hackdir}" "${quindle_program}")
  set(quindle_link_file "$ENV{DESTDIR}${quindle_hack}")
  message(STATUS "Installing: ${quindle_link_file} -> ${quindle_target}")
  file(MAKE_DIRECTORY "$ENV{DESTDIR}${quindle_hackdir}")
  file(REMOVE "${quindle_link_file}")
  file(CREATE_LINK "${quindle_target}" "${quindle_link_file}" SYMBOLIC)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${quindle_link_file}")
else()
  set(quindle_hack "${quindle_program}")
endif()

# template in quindle_source -> file under the data folder
set(quindle_entries
  "quindle-screensaver.desktop.in|applications/screensavers/quindle.desktop"
  "quindle.desktop.in|applications/quindle.desktop"
  "quindle-settings.desktop.in|applications/quindle-settings.desktop")
foreach(entry IN LISTS quindle_entries)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 quindle_template)
  list(GET entry 1 quindle_entry)
  set(quindle_file "$ENV{DESTDIR}${quindle_datadir}/${quindle_entry}")
  message(STATUS "Installing: ${quindle_file}")
  file(READ "${quindle_source}/${quindle_template}" quindle_text)
  string(REPLACE "@QUINDLE_HACK@" "${quindle_hack}" quindle_text "${quindle_text}")
  string(REPLACE "@QUINDLE_PROGRAM@" "${quindle_program}" quindle_text "${quindle_text}")
  file(WRITE "${quindle_file}" "${quindle_text}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${quindle_file}")
endforeach()

# The hosts that look in fixed places only.
set(quindle_mate_folders /usr/libexec/xscreensaver /usr/lib/xscreensaver)
set(quindle_xscreensaver_config /usr/share/xscreensaver/config)
set(quindle_mate_flags "")
if(NOT quindle_hackdir IN_LIST quindle_mate_folders)
  string(APPEND quindle_mate_flags " -DQUINDLE_HACK_DIR=/usr/libexec/xscreensaver")
endif()
if(NOT quindle_link)
  string(APPEND quindle_mate_flags " -DQUINDLE_XSCREENSAVER_LINK=ON")
endif()
if(quindle_mate_flags)
  message(STATUS "Quindle: MATE's screen saver runs hacks only from /usr/libexec/xscreensaver "
                 "(and its own folders), not ${quindle_hack}: it would list Quindle and show nothing. "
                 "Configure with${quindle_mate_flags} and install again.")
endif()
if(NOT quindle_configdir STREQUAL quindle_xscreensaver_config)
  message(STATUS "Quindle: xscreensaver-settings reads hack descriptions only from "
                 "${quindle_xscreensaver_config}, not ${quindle_configdir}: its dialog would have no "
                 "Quindle settings. Configure with "
                 "-DQUINDLE_XSCREENSAVER_CONFIG_DIR=${quindle_xscreensaver_config} and install again.")
endif()
