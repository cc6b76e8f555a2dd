# What `cmake --install` lays out, in four parts (install components), and the packages CPack
# makes of them (`make package`):
#   program    the tool, the plug-in module, the configuration and the catalogues
#   simulator  the simulated reader: the stand-in sdtapi.dll / WltRS.dll and libsdtsim
#   hostlib    the host library libcardhost, which the tool links (the module takes the host
#              interfaces from whatever host loads it)
#   hostdev    its headers, the CMake package (find_package(cardhost)) and cardhost.pc
#   clib       the C library libcardlink and its Node.js binding
#   clibpython its Python binding
#   clibdev    its header cardlink.h, the CMake package (find_package(cardlink)) and cardlink.pc
#              (on Windows the DLL and the bindings are the program's, the header and the import
#              library in sdk/)
# Never the vendor's libraries, and nothing that a run leaves in the program folder.
#
# On Linux the program folder is /usr/lib/cardlink (under the install prefix): the module looks
# for the vendor's libraries in hardware/<device dir>/ beside the host's executable and the
# tool names hardware/<device dir>/device.ini there. The configuration lives in /etc/cardlink
# and the program folder links to it; `cardlink` is on the PATH through a link in bin/.
# On Windows the program folder is the install folder itself, made into one zip per part and
# an installer.
include(GNUInstallDirs)
set(CARDLINK_PACKAGE_VERSION 1.0.0)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
set(dist ${CARDLINK_DIST_DIR})
# Shared objects are not executable (Debian's rule; CMake applies it only on a Debian host).
set(CMAKE_INSTALL_SO_NO_EXE ON)

if(WIN32)
  set(program_dir .)
  set(standin_dir hardware/sdt)
  install(TARGETS cardlink cardlinkw cardlink_SDT cardhost RUNTIME DESTINATION . COMPONENT program
          LIBRARY DESTINATION . COMPONENT program)
  # The C library beside the module, its header and import library for other compilers.
  install(TARGETS cardlink_c RUNTIME DESTINATION . COMPONENT program
          ARCHIVE DESTINATION sdk COMPONENT program)
  install(FILES ${PROJECT_SOURCE_DIR}/capi/cardlink.h DESTINATION sdk COMPONENT program)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/openapi.json DESTINATION docs COMPONENT program)
  install(FILES ${PROJECT_SOURCE_DIR}/capi/python/cardlink.py ${PROJECT_SOURCE_DIR}/capi/node/cardlink.js
          DESTINATION . COMPONENT program)
  # The GCC runtime DLLs without their debugging sections (libstdc++ has 20 MB of them).
  foreach(dll ${CARDLINK_RUNTIME_DLLS})
    get_filename_component(name ${dll} NAME)
    set(stripped ${CMAKE_BINARY_DIR}/package-files/${name})
    if(NOT EXISTS ${stripped} OR ${dll} IS_NEWER_THAN ${stripped})
      file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package-files)
      execute_process(COMMAND ${CMAKE_STRIP} --strip-debug -o ${stripped} ${dll}
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "cannot strip ${dll}")
      endif()
    endif()
    install(FILES ${stripped} DESTINATION . COMPONENT program)
  endforeach()
  install(FILES ${dist}/config/hardware.ini DESTINATION config COMPONENT program)
  install(FILES ${dist}/hardware/sdt/device.ini DESTINATION hardware/sdt COMPONENT program)
  install(DIRECTORY ${dist}/lang/ DESTINATION lang COMPONENT program)
  install(TARGETS sdtsim RUNTIME DESTINATION . COMPONENT simulator)
  install(TARGETS sdtapi WltRS RUNTIME DESTINATION hardware/sdt COMPONENT simulator
          LIBRARY DESTINATION hardware/sdt COMPONENT simulator)

  # One zip per part and word size: cardlink-1.0.0-win64.zip and cardlink-1.0.0-win64-sim.zip,
  # the second unpacked into the folder of the first.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(word_size win64)
  else()
    set(word_size win32)
  endif()
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL program simulator)
  set(CPACK_PACKAGE_NAME cardlink)
  set(CPACK_PACKAGE_VERSION ${CARDLINK_PACKAGE_VERSION})
  set(CPACK_ARCHIVE_PROGRAM_FILE_NAME cardlink-${CARDLINK_PACKAGE_VERSION}-${word_size})
  set(CPACK_ARCHIVE_SIMULATOR_FILE_NAME cardlink-${CARDLINK_PACKAGE_VERSION}-${word_size}-sim)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
  # And an installer, cardlink-1.0.0-win64.exe, with the simulated reader a part to choose
  # (off unless chosen). Uninstalling removes the logon entry of the user who uninstalls.
  set(CPACK_PACKAGE_VENDOR "cardlink_SDT developers")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY cardlink)
  set(CPACK_NSIS_DISPLAY_NAME cardlink)
  set(CPACK_NSIS_PACKAGE_NAME "cardlink ${CARDLINK_PACKAGE_VERSION}")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
  endif()
  set(CPACK_COMPONENT_PROGRAM_DISPLAY_NAME "cardlink and the plug-in")
  set(CPACK_COMPONENT_PROGRAM_REQUIRED ON)
  set(CPACK_COMPONENT_SIMULATOR_DISPLAY_NAME "Simulated reader (trials without a reader)")
  set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION
      "Stand-ins for the vendor's sdtapi.dll and WltRS.dll: not with a real reader")
  set(CPACK_COMPONENT_SIMULATOR_DISABLED ON)
  set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
      "ExecWait '\\\"$INSTDIR\\\\cardlink.exe\\\" autostart off'")
  include(CPack)
  return()
endif()

set(program_dir lib/cardlink)
set(share_dir ${CMAKE_INSTALL_DATADIR}/cardlink)
# Under /usr the configuration is the system's, in /etc; an install under another prefix keeps
# it in PREFIX/etc, reached by relative links, so that the folder may be installed anywhere.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(etc_dir /etc/cardlink)
  set(etc_from_program /etc/cardlink)
  set(etc_from_device /etc/cardlink)
else()
  set(etc_dir etc/cardlink)
  set(etc_from_program ../../etc/cardlink)
  set(etc_from_device ../../../../etc/cardlink)
endif()

# The program folder. Every run path is $ORIGIN-relative: the tool finds the host library in
# the library folder, the stand-ins libsdtsim two folders up. The module names no library of
# ours: its host provides the host interfaces.
file(RELATIVE_PATH host_library_dir ${CMAKE_INSTALL_PREFIX}/${program_dir}
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
set_target_properties(cardlink PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/${host_library_dir}")
set_target_properties(cardlink_SDT PROPERTIES INSTALL_RPATH "")
set_target_properties(sdtapi WltRS PROPERTIES INSTALL_RPATH "$ORIGIN/../..")
install(TARGETS cardlink RUNTIME DESTINATION ${program_dir} COMPONENT program)
install(TARGETS cardlink_SDT LIBRARY DESTINATION ${program_dir} COMPONENT program)
install(FILES ${dist}/lang/en.ini ${dist}/lang/zh_CN.ini DESTINATION ${share_dir}/lang
        COMPONENT program)
install(FILES ${dist}/config/hardware.ini ${dist}/config/serve.ini DESTINATION ${etc_dir}/config
        COMPONENT program)
install(FILES ${dist}/hardware/sdt/device.ini DESTINATION ${etc_dir}/hardware/sdt
        COMPONENT program)

# The links, made in the build folder and installed as links: relative inside /usr, absolute
# from /usr to /etc.
set(links ${CMAKE_BINARY_DIR}/install-links)
file(REMOVE_RECURSE ${links})
file(MAKE_DIRECTORY ${links}/bin ${links}/program ${links}/device)
file(CREATE_LINK ../lib/cardlink/cardlink ${links}/bin/cardlink SYMBOLIC)
file(CREATE_LINK ../../share/cardlink/lang ${links}/program/lang SYMBOLIC)
file(CREATE_LINK ${etc_from_program}/config ${links}/program/config SYMBOLIC)
file(CREATE_LINK ${etc_from_device}/hardware/sdt/device.ini ${links}/device/device.ini SYMBOLIC)
install(FILES ${links}/bin/cardlink DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${links}/program/lang ${links}/program/config DESTINATION ${program_dir}
        COMPONENT program)
install(FILES ${links}/device/device.ini DESTINATION ${program_dir}/hardware/sdt
        COMPONENT program)

# The web service with the user's session, and the reader's devices for the group dialout.
install(FILES ${packaging}/cardlink.service DESTINATION lib/systemd/user COMPONENT program)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES ${packaging}/60-cardlink.rules DESTINATION /lib/udev/rules.d COMPONENT program)
else()
  install(FILES ${packaging}/60-cardlink.rules DESTINATION lib/udev/rules.d COMPONENT program)
endif()

# The simulated reader, placed as the vendor's libraries would be.
install(TARGETS sdtsim LIBRARY DESTINATION ${program_dir} COMPONENT simulator)
install(TARGETS sdtapi WltRS LIBRARY DESTINATION ${program_dir}/hardware/sdt COMPONENT simulator)

# The host library and what a host that embeds the module builds against.
set_target_properties(cardhost PROPERTIES INSTALL_RPATH "")
install(TARGETS cardhost EXPORT cardhostTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT hostlib NAMELINK_SKIP)
install(TARGETS cardhost EXPORT cardhostTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT hostdev NAMELINK_ONLY)
# The headers of host/CMakeLists.txt's list, each in its folder under include/cardlink/.
foreach(header ${cardhost_installed_headers})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header}
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/cardlink/${folder} COMPONENT hostdev)
endforeach()
include(CMakePackageConfigHelpers)
set(generated ${CMAKE_BINARY_DIR}/package-files)
# A library's development files: the targets of export set <name>Targets, <name>Config.cmake and
# its version file from packaging/<name>Config.cmake.in, and <name>.pc from packaging/<name>.pc.in.
function(cardlink_install_package_files name component)
  set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${name})
  install(EXPORT ${name}Targets NAMESPACE ${name}:: DESTINATION ${cmake_dir}
          COMPONENT ${component})
  configure_package_config_file(${packaging}/${name}Config.cmake.in
                                ${generated}/${name}Config.cmake INSTALL_DESTINATION ${cmake_dir})
  write_basic_package_version_file(${generated}/${name}ConfigVersion.cmake
                                   VERSION ${CARDLINK_PACKAGE_VERSION}
                                   COMPATIBILITY SameMajorVersion)
  configure_file(${packaging}/${name}.pc.in ${generated}/${name}.pc @ONLY)
  install(FILES ${generated}/${name}Config.cmake ${generated}/${name}ConfigVersion.cmake
          DESTINATION ${cmake_dir} COMPONENT ${component})
  install(FILES ${generated}/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT ${component})
endfunction()
cardlink_install_package_files(cardhost hostdev)

# The C library, for hosts of other compilers and languages: it finds the module in the program
# folder, /usr/lib/cardlink, and the host library beside itself. Its Python module goes where
# Debian's python3 looks, in a package of its own that depends on python3; its Node.js module to
# the shared data.
set_target_properties(cardlink_c PROPERTIES INSTALL_RPATH "" EXPORT_NAME cardlink)
target_include_directories(cardlink_c INTERFACE $<INSTALL_INTERFACE:include/cardlink>)
install(TARGETS cardlink_c EXPORT cardlinkTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT clib NAMELINK_SKIP)
install(TARGETS cardlink_c EXPORT cardlinkTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT clibdev NAMELINK_ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/capi/python/cardlink.py DESTINATION lib/python3/dist-packages
        COMPONENT clibpython)
install(FILES ${PROJECT_SOURCE_DIR}/capi/node/cardlink.js DESTINATION ${share_dir}/node
        COMPONENT clib)
install(FILES ${PROJECT_SOURCE_DIR}/capi/cardlink.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/cardlink
        COMPONENT clibdev)
cardlink_install_package_files(cardlink clibdev)

# Each Debian package's copyright, changelog and, for the tool, its manual page.
set(debian_packages cardlink cardlink-sim libcardhost1 libcardhost-dev libcardlink1 libcardlink-dev
    python3-cardlink)
set(components program simulator hostlib hostdev clib clibdev clibpython)
file(MAKE_DIRECTORY ${generated})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging}/changelog)
execute_process(COMMAND gzip -9nc ${packaging}/changelog OUTPUT_FILE ${generated}/changelog.gz)
foreach(package component IN ZIP_LISTS debian_packages components)
  install(FILES ${packaging}/copyright ${generated}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
# The manual page is made from the command table (cli/man_page.cc) by the build.
install(FILES ${CARDLINK_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT program)
# The documents, with the pages' screenshots, beside the copyright: README.md links docs/.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/cardlink
        COMPONENT program)
file(GLOB documents ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png
     ${PROJECT_SOURCE_DIR}/docs/openapi.json)
install(FILES ${documents} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/cardlink/docs
        COMPONENT program)

# The Debian packages. CPack puts a space before each line of a description and makes an empty
# line the paragraph mark.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cardlink)
set(CPACK_PACKAGE_VERSION ${CARDLINK_PACKAGE_VERSION})
set(CPACK_PACKAGE_CONTACT "cardlink_SDT developers <cardlink@example.com>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE cardlink)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CARDLINK_BIN_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

set(exact "(= ${CARDLINK_PACKAGE_VERSION})")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME cardlink)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libcardhost1 ${exact}")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SUGGESTS "cardlink-sim")
set(CPACK_DEBIAN_PROGRAM_PACKAGE_CONTROL_EXTRA
    ${packaging}/debian/cardlink/conffiles ${packaging}/debian/cardlink/postinst
    ${packaging}/debian/cardlink/postrm)
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION
    "reads Chinese resident identity cards on a desktop reader
The cardlink_SDT plug-in drives a desktop reader of Chinese second-generation
resident identity cards through the reader vendor's libraries, and the cardlink
tool reads cards with it: the holder's record, the photo as a bitmap, a local
web service for web pages (a systemd user unit starts it with the session).

The vendor's libraries are not included: install them in
/usr/lib/cardlink/hardware/sdt/, or install cardlink-sim for a simulated
reader.")

set(CPACK_DEBIAN_SIMULATOR_PACKAGE_NAME cardlink-sim)
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_DEPENDS "cardlink ${exact}")
set(CPACK_DEBIAN_SIMULATOR_PACKAGE_CONTROL_EXTRA ${packaging}/debian/cardlink-sim/postinst
    ${packaging}/debian/cardlink-sim/postrm)
set(CPACK_COMPONENT_SIMULATOR_DESCRIPTION
    "simulated identity card reader for cardlink, for demonstrations and tests
Stand-ins for the reader vendor's sdtapi.dll and WltRS.dll that simulate a
reader with a sample card, so that cardlink reads a card without a reader.
Every command of cardlink says 'simulated reader' while they are in place.
Not for use with a real reader: remove this package before installing the
vendor's libraries.")

set(CPACK_DEBIAN_HOSTLIB_PACKAGE_NAME libcardhost1)
set(CPACK_DEBIAN_HOSTLIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_HOSTLIB_PACKAGE_CONTROL_EXTRA ${packaging}/debian/libcardhost1/triggers
    ${packaging}/debian/libcardhost1/postinst ${packaging}/debian/libcardhost1/postrm)
set(CPACK_COMPONENT_HOSTLIB_DESCRIPTION
    "host library for the cardlink_SDT identity card reader plug-in
The host framework and utility services (device manager, profile readers,
translation, trace, message boxes, events, serial port) that the
cardlink_SDT plug-in calls, for cardlink and for hosts that embed it.")

set(CPACK_DEBIAN_HOSTDEV_PACKAGE_NAME libcardhost-dev)
set(CPACK_DEBIAN_HOSTDEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_HOSTDEV_PACKAGE_DEPENDS "libcardhost1 ${exact}, libace-dev")
set(CPACK_COMPONENT_HOSTDEV_DESCRIPTION
    "development files of the host library for the cardlink_SDT plug-in
Headers, the CMake package (find_package(cardhost)) and the pkg-config file
(cardhost) of the host library, for a host application that loads the
cardlink_SDT plug-in.")
set(CPACK_DEBIAN_CLIB_PACKAGE_NAME libcardlink1)
set(CPACK_DEBIAN_CLIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_CLIB_PACKAGE_DEPENDS "cardlink ${exact}")
# A shared library under /usr/lib as the host library is: its scripts and ldconfig trigger.
set(CPACK_DEBIAN_CLIB_PACKAGE_CONTROL_EXTRA ${CPACK_DEBIAN_HOSTLIB_PACKAGE_CONTROL_EXTRA})
set(CPACK_COMPONENT_CLIB_DESCRIPTION
    "C interface of the cardlink_SDT identity card reader plug-in
libcardlink loads the cardlink_SDT plug-in from /usr/lib/cardlink as the
cardlink tool does and offers plain C calls: open the reader, read a card as
the JSON document of cardlink read --json, its photo as a bitmap or PNG, and
a watch that calls back for each card placed or removed. With its Node.js
module (koffi); python3-cardlink holds its Python module.")

set(CPACK_DEBIAN_CLIBPYTHON_PACKAGE_NAME python3-cardlink)
set(CPACK_DEBIAN_CLIBPYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_CLIBPYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_CLIBPYTHON_PACKAGE_DEPENDS "python3, libcardlink1 ${exact}")
set(CPACK_COMPONENT_CLIBPYTHON_DESCRIPTION
    "Python module of the cardlink_SDT identity card reader plug-in
import cardlink; cardlink.read() reads a card through libcardlink (ctypes)
and gives the document of cardlink read --json as a dict; cardlink.Reader
also gives the photo as a bitmap or PNG and watches for cards placed or
removed.")

set(CPACK_DEBIAN_CLIBDEV_PACKAGE_NAME libcardlink-dev)
set(CPACK_DEBIAN_CLIBDEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_CLIBDEV_PACKAGE_DEPENDS "libcardlink1 ${exact}")
set(CPACK_COMPONENT_CLIBDEV_DESCRIPTION
    "development files of the C interface of the cardlink_SDT plug-in
The header cardlink.h, the CMake package (find_package(cardlink)) and the
pkg-config file (cardlink) of libcardlink, for C hosts and for bindings of
other languages.")
include(CPack)
