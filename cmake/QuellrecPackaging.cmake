# Debian packages, made with `cpack -G DEB` in a build configured for the prefix
# /usr: quellrec (component logger: the programs, the systemd unit, the udev
# rules, maintainer scripts for the service user and the working directory) and
# quellrec-standins (component standins: the two stand-in libraries, for
# demonstration hosts). A cross build makes them for its target architecture.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quellrec)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "quellrec developers <quellrec@example.org>" CACHE STRING
    "Maintainer field of the Debian packages")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL logger standins)
# quellrec_VERSION_ARCH.deb, quellrec-standins_VERSION_ARCH.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Run-time dependencies are those dpkg-shlibdeps finds for the packaged binaries.
# The instrument maker's libraries belong to no Debian package: the build's own
# stand-ins satisfy the search and add no dependency, so the logger names them below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -t ${QUELLREC_CROSS_TRIPLET} -q DEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()

# The two libraries of the instrument maker, by the virtual package names that the
# stand-ins provide (and a package of the maker's libraries would, or one made with equivs
# on a host where they were installed by hand): without them apt refuses the logger
# instead of a start that fails to load them.
set(quellrec_libraries "liblumvex-hw, liblumvex-core")
set(CPACK_DEBIAN_LOGGER_PACKAGE_NAME quellrec)
# The maintainer scripts make the system users with adduser and give the readers their
# access with setfacl.
set(CPACK_DEBIAN_LOGGER_PACKAGE_DEPENDS "adduser, acl, ${quellrec_libraries}")
# The metrics are for the node exporter's textfile collector.
set(CPACK_DEBIAN_LOGGER_PACKAGE_SUGGESTS prometheus-node-exporter)
set(CPACK_DEBIAN_LOGGER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/deploy/debian/quellrec/postinst
    ${PROJECT_SOURCE_DIR}/deploy/debian/quellrec/prerm
    ${PROJECT_SOURCE_DIR}/deploy/debian/quellrec/postrm
    ${PROJECT_SOURCE_DIR}/deploy/debian/quellrec/triggers)
set(CPACK_COMPONENT_LOGGER_DESCRIPTION
    "unattended measurement logger for USB instruments
quellrec measures with a USB oscilloscope (and sets up an optional waveform
generator) from a settings file prepared beforehand, and stores each
measurement as a file of its own in a directory kept within size limits. It
shows its state in a status file and on an RGB status LED.
.
This package holds the logger, the lsf tool for settings and measurement
files, the systemd units (the logger running as the system user quellrec, and
metrics for the Prometheus node exporter every 30 seconds) and the udev rules
that give that user the status LEDs; the instrument maker's hardware access
and core libraries are needed beside it. Members of the group quellrec-readers
may read the measurements and the status file.")

set(CPACK_DEBIAN_STANDINS_PACKAGE_NAME quellrec-standins)
set(CPACK_DEBIAN_STANDINS_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_STANDINS_PACKAGE_PROVIDES "${quellrec_libraries}")
# The ldconfig trigger refreshes the loader's cache; the (empty) scripts keep
# CPack from adding ldconfig calls of its own.
set(CPACK_DEBIAN_STANDINS_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/deploy/debian/quellrec-standins/triggers
    ${PROJECT_SOURCE_DIR}/deploy/debian/quellrec-standins/postinst
    ${PROJECT_SOURCE_DIR}/deploy/debian/quellrec-standins/postrm)
set(CPACK_COMPONENT_STANDINS_DESCRIPTION
    "simulated instruments and file library for quellrec demonstrations
Stand-ins for the instrument maker's two libraries that quellrec links: a
hardware access library that simulates an oscilloscope and a waveform
generator, and the RIFF file library of the settings and measurement files.
.
With this package installed quellrec measures simulated instruments only;
install it on demonstration hosts, never beside the maker's libraries.")

include(CPack)
